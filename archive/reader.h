// reader.h - reading an archive: the walk from block to block, an entry's
// packed data across the volumes of a set, and the decompressor's work area.
//
// Every program that reads archives (the two self-extractors and `zok`)
// walks them with next_entry and reads entry data with read_packed; what
// differs between them is a named option of the walk, and everything a
// program says or does about a failure is its own business: the reader only
// returns a ReadStatus. All reads are positioned (they name the file offset
// and never depend on or move a shared file position), so a nested read,
// such as the authenticity check during a volume change, cannot disturb the
// entry whose reading it interrupts.
//
// The input is untrusted. Every position is computed in 64 bits and checked
// before use: a block that does not move the walk forward, or whose end lies
// beyond 4 GiB, is a broken header, so every walk ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/cipher.h"
#include "archive/format.h"
#include "archive/byte_source.h"
#include "archive/unpack.h"

namespace zok {

enum class ReadStatus : uint8_t {
    ok,
    end,             // the volume has no further block
    no_archive,      // no marker where the archive or volume must begin
    broken_header,   // a header fails its check, or its sizes cannot be walked
    cut_short,       // a header (or, where asked, an entry's data) runs past
                     // the end of the volume
    read_error,      // the system could not read the file
    volume_missing,  // the next volume of a set could not be opened
};

// Where the programs read the same bytes differently.
struct WalkOptions {
    // The main header's own check must pass (zok, the installer); the plain
    // self-extractor never looks at it.
    bool check_main_header = false;
    // A block whose header_size is below 7 is broken (the installer).
    // Otherwise such a block is skipped like any other, as long as the
    // walk still moves forward.
    bool refuse_small_header_size = false;
    // A name of 80 bytes or more is checked with the kept length (79) in
    // place of name_length (the installer); otherwise the header's bytes are
    // checked as they are.
    bool check_with_kept_name_length = false;
    // An entry's data begins header_size bytes behind the block's start even
    // where that lies inside the name (the installer); otherwise behind the
    // whole header and the name as read.
    bool data_at_header_size = false;
    // An entry whose data runs past the end of its volume is cut short
    // (zok); otherwise that shows as a failed check of the entry.
    bool data_must_fit = false;
};

// The decompressor's instance and the window and input buffer it is lent,
// for every user of the decompressor. Large: allocate it, or keep it static.
struct Workspace {
    Unpacker unpacker;
    uint8_t window[unpack_window_size];
    uint8_t input[unpack_input_size];
};

// Where an item unpacked as a new stream begins (a comment or an
// authenticity record lies there whole).
inline uint8_t* item_start(Workspace& w) { return w.window + unpack_start; }

// Called when a volume ends inside an entry: by next_entry when the volume
// ended while the current entry goes on, and by read_packed when the
// entry's data in this volume is used up. It must close the volume, open the
// next one (begin_volume) and read its first file header (next_entry), the
// continuation, which then is the current entry. Its result ends the
// reading when it is not ok.
struct VolumeChange {
    ReadStatus (*change)(void* context);
    void* context;
};

struct ArchiveReader {
    ByteSource source;            // the open volume
    WalkOptions options;
    VolumeChange volume_change = {nullptr, nullptr};  // none: a volume ends the set
    uint64_t volume_size = 0;
    uint32_t volume_start = 0;    // where the marker of the open volume lies
    MainHeader main;              // of the open volume
    uint32_t first_block = 0;     // behind the main header and its comment

    // The current file header, its name as kept (DOS bytes, zero-terminated),
    // and where the walk goes on. The header stays current until the next one
    // is read, across a volume change too: its continues_in_next tells
    // whether the entry goes on in the next volume.
    FileHeader entry;
    char name[file_name_kept + 1] = {};
    uint32_t block_start = 0;
    uint32_t data_start = 0;
    uint32_t next_block_position = 0;
};

// Reads the marker at marker_offset and the main header behind it into r,
// and puts the walk at the first block behind the main header (a
// header_size below 13 skips nothing more). The current entry stays.
// r.source must read the volume.
ReadStatus begin_volume(ArchiveReader& r, uint32_t marker_offset);

// Finds the archive in a source: at offset 0, or searched behind a
// self-extractor stub within search_limit bytes (the plain stub's search,
// locate.h). buffer holds sfx_search_read bytes. no_archive when there is
// none, read_error when the first bytes cannot be read.
ReadStatus find_marker(const ByteSource& source, uint32_t search_limit, uint8_t* buffer,
                       uint32_t* marker_offset);

// Reads the next file header from r.next_block_position on, passing over
// blocks of other types unchecked. At the end of the volume, when the
// current entry goes on in the next one, it calls the volume change and
// returns its result. ok: r.entry, r.name, r.data_start and
// r.next_block_position describe the entry.
ReadStatus next_entry(ArchiveReader& r);

// Whether the current entry goes on in the next volume.
inline bool entry_continues(const ArchiveReader& r) {
    return (r.entry.head.block_flags & file_continues_in_next) != 0;
}

// Reads up to size bytes at position of the volume that is open; *got is
// the count (less at the end of the file).
ReadStatus read_at(const ArchiveReader& r, uint32_t position, void* buffer, size_t size,
                   size_t* got);

// ---- an item's packed data --------------------------------------------------

// The reading of one item (an entry, a comment, an authenticity record):
// where its packed data goes on, the running counts and the CRC of what was
// produced. Each item has its own record, so a nested item never touches
// the one it interrupts.
struct EntryStream {
    ArchiveReader* archive = nullptr;
    uint32_t position = 0;        // of the next packed byte in the open volume
    int32_t packed_left = 0;      // packed bytes of the item left in this volume
    int32_t unpacked_left = 0;    // bytes still to produce
    uint32_t crc = 0xFFFFFFFFu;   // running CRC-32 register of the bytes produced
    // Deciphers what it delivers while cipher->decryption_on is not 0.
    CipherState* cipher = nullptr;
    // The item goes on in the next volume when the current entry says so
    // (entries); comments and authenticity records never do.
    bool follows_volumes = false;
    ReadStatus status = ReadStatus::ok;  // the first failure; reads stop there
    // The sink or the look after a read asked to stop: nothing more is read,
    // nothing more reaches the sink.
    bool stopped = false;
    // Where produced bytes go after the CRC; null: counted and checksummed.
    // False stops the reading (a failed write).
    bool (*sink)(void* context, const uint8_t* data, size_t count) = nullptr;
    // Called after every read of packed data that did not fail, null: none.
    // False stops the reading (the program is ending).
    bool (*after_read)(void* context) = nullptr;
    void* context = nullptr;
};

// A stream over the current entry's data, its counts from its header.
EntryStream entry_stream(ArchiveReader& r, CipherState* cipher);

// A stream over size packed bytes at position of the open volume that never
// changes volume (comments, authenticity records).
EntryStream item_stream(ArchiveReader& r, uint32_t position, uint32_t packed_size,
                        int32_t unpacked_size);

// The decompressor's input: up to count bytes of the item. Fills the request
// across volume changes, deciphers it in 16-byte blocks from its start, and
// otherwise makes one read per call, which may deliver less. 0 when the
// item's data is used up, a failure stopped it (s.status says which) or the
// reading was stopped.
size_t read_packed(EntryStream& s, uint8_t* destination, size_t count);

// The decompressor's output: the CRC runs over the bytes, then the sink
// gets them; nothing once the reading has failed or was stopped.
void write_unpacked(EntryStream& s, const uint8_t* data, size_t count);

// The two as the decompressor's callbacks.
UnpackIo stream_io(EntryStream& s);

// A stored item: pieces of up to size bytes until read_packed delivers
// nothing, no more than s.unpacked_left bytes in all (it counts down): an
// enciphered item is padded to whole cipher blocks, and the padding is no
// part of it.
void copy_stored(EntryStream& s, uint8_t* buffer, size_t size);

// Unpacks the stream's unpacked_left bytes through stream_io.
void unpack_stream(EntryStream& s, Workspace& w, bool solid);

} // namespace zok
