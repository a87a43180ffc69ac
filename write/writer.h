// writer.h - the block writer: an archive's marker, headers and entries
// appended to memory or to a file.
//
// An ArchiveWriter appends blocks to an output, which is either a byte vector
// (tests craft archives in memory) or a file (volumes.h streams large
// entries without holding them). Headers whose sizes or checksums are known
// only after the data has gone out are patched in place afterwards.
//
// Most callers add whole entries with writer_add_entry. The Entry fields
// marked "crafting" let tests build archives that no well-behaved writer
// makes: wrong checks, odd sizes, unknown blocks, markers at chosen offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace zok::write {

struct WriterOutput {
    std::vector<uint8_t>* memory = nullptr; // either memory ...
    platform::File file;                    // ... or an open file
    uint32_t position = 0;                  // bytes written so far
    bool failed = false;                    // a write or seek went wrong
    platform::IoStatus status = platform::IoStatus::ok;
};

struct ArchiveOptions {
    std::string comment;           // archive comment text; empty: none
    // How the comment is kept: stored (the text itself) or packed, then
    // comment_data holds the packed stream that unpacks to the text.
    uint8_t comment_method = 0x30;
    std::vector<uint8_t> comment_data;
    bool solid = false;            // main header is_solid
    uint16_t extra_main_flags = 0; // crafting: more main header flag bits
    uint32_t authenticity_position = 0;
    bool corrupt_main_check = false;    // crafting
    bool corrupt_comment_check = false; // crafting
};

struct Entry {
    std::string name;              // DOS name: CP437 bytes, '\' separators
    uint8_t attributes = 0x20;     // DOS attribute bits (0x10 directory, 0x08 label)
    uint32_t file_time = 0;        // DOS date word << 16 | DOS time word
    uint8_t method = 0x30;         // "0": stored
    uint8_t version_needed = 20;
    uint16_t extra_flags = 0;      // more file header flag bits (has_extra_size is always set)
    uint8_t host_system = 0;       // host_unix: unix_mode is kept
    uint16_t unix_mode = 0;        // st_mode & 0xFFFF, into the high 16 bits of attributes

    // crafting
    bool override_unpacked_size = false;
    uint32_t unpacked_size = 0;    // used when override_unpacked_size
    bool override_data_crc = false;
    uint32_t data_crc = 0;         // used when override_data_crc (the stored, complemented value)
    bool corrupt_header_check = false;
    std::string header_tail;       // bytes stored behind the name inside the header
};

struct ArchiveWriter {
    WriterOutput out;
    uint32_t archive_start = 0;     // offset of the marker in the output
    uint32_t main_header_at = 0;    // offset of the main header
    uint16_t main_flags = 0;        // the main header's flags as written
    uint16_t main_header_size = 0;  // and its header_size
};

// Starts an archive: marker, main header and, if any, the stored comment.
// Whatever the output holds already (a stub, padding) stays in front.
void writer_begin(ArchiveWriter* w, const ArchiveOptions& options);

// Adds an entry whose stored data (method "0") is data. The header gets
// packed_size = data.size(), unpacked_size = data.size() and the CRC of data
// unless the Entry overrides them.
void writer_add_entry(ArchiveWriter* w, const Entry& entry, const std::string& data);

// Adds an entry stored from an open file, read to its end in pieces; the
// header is written first and patched once size and CRC are known. Returns
// false (output marked failed) on a read error of the input, or with the
// status left ok when the file holds 2^31 bytes or more, more than readers
// take in an entry.
// piece_read, when given, is told of each piece read (a progress display).
bool writer_add_entry_from_file(ArchiveWriter* w, const Entry& entry, platform::File input,
                                void (*piece_read)(void* context, size_t bytes) = nullptr,
                                void* context = nullptr);

// Adds an entry whose data went through the compressor: packed is the
// entry's data, and the header gets the unpacked size and the complemented
// CRC-32 of the unpacked bytes (unless the Entry overrides them). The
// entry's method and its solid flag are the caller's to set.
void writer_add_packed_entry(ArchiveWriter* w, const Entry& entry, const std::vector<uint8_t>& packed,
                             uint32_t unpacked_size, uint32_t data_crc);

// The same for packed data given as a piece of memory (one volume's part of
// an entry, say).
void writer_add_packed_entry(ArchiveWriter* w, const Entry& entry, const uint8_t* packed,
                             size_t packed_size, uint32_t unpacked_size, uint32_t data_crc);

// Writes only the header of such an entry; its packed_size bytes of data
// are for the caller to append (writer_append) right behind it.
void writer_add_entry_header(ArchiveWriter* w, const Entry& entry, uint32_t packed_size,
                             uint32_t unpacked_size, uint32_t data_crc);

// Rewrites the header of an entry written at header_at (by
// writer_add_entry_header, with the same name) with new sizes or flags.
void writer_patch_entry_header(ArchiveWriter* w, uint32_t header_at, const Entry& entry,
                               uint32_t packed_size, uint32_t unpacked_size, uint32_t data_crc);

// Rewrites the main header with has_authenticity set and the authenticity
// block's file offset (counted from byte 0 of the output, stub included).
void writer_mark_authenticity(ArchiveWriter* w, uint32_t authenticity_position);

// Adds a block of any type. body is what follows the 7-byte head inside the
// header (for has_extra_size its first 4 bytes are replaced by the size of
// data); data follows the header. header_check is computed over the whole
// header from offset 2 unless corrupt_check.
void writer_add_raw_block(ArchiveWriter* w, uint8_t block_type, uint16_t block_flags,
                          const std::string& body, const std::string& data,
                          bool corrupt_check = false);

// Appends bytes as they are (padding in front of a marker, junk, a stub).
void writer_append(ArchiveWriter* w, const void* data, size_t size);

// Rewrites bytes already written (used for headers; tests may use it too).
void writer_patch(ArchiveWriter* w, uint32_t position, const void* data, size_t size);

// Convenience for tests: a whole archive in memory from a list of entries.
std::vector<uint8_t> build_archive(const ArchiveOptions& options,
                                   const std::vector<std::pair<Entry, std::string>>& entries);

} // namespace zok::write
