// sfx.h - the state of one run of the plain self-extractor and the steps
// that share it.
//
// The stub is one flow over one record: start-up fills it, the header reader
// keeps the current entry in it, and extraction works through it. It is
// passed explicitly so the steps can be read (and later called back from the
// decompressor) without hidden globals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/cipher.h"
#include "archive/format.h"
#include "archive/unpack.h"
#include "platform/file.h"

namespace sfx {

enum class RunMode : uint8_t { none, extract, test, list };

// The decompressor's 65,536-byte window and its 8,224-byte input buffer.
constexpr size_t window_size = zok::unpack_window_size;
constexpr size_t input_buffer_size = zok::unpack_input_size;
constexpr size_t work_area_size = window_size + input_buffer_size;

constexpr size_t own_path_capacity = 4096;
constexpr size_t password_length = 128;
constexpr size_t password_capacity = password_length + 1;
// A kept name is at most 79 DOS bytes; as UTF-8 each may take 3 bytes.
constexpr size_t path_capacity = zok::file_name_kept * 3 + 1;

struct SfxState {
    RunMode mode = RunMode::none;
    char* own_path = nullptr; // own_path_capacity bytes
    platform::File archive;
    uint8_t* work_area = nullptr;
    zok::Unpacker* unpacker = nullptr; // one instance for the run (solid groups)
    zok::CipherState* cipher = nullptr;

    // The user's password: up to 128 characters, kept between entries and
    // wiped when the extraction loop ends.
    char* password = nullptr; // password_capacity bytes

    // Outcome of the first authenticity check, reported again later:
    // 0 ok, 1 other version, 2 bad block header, 3 failed.
    int authenticity_status = 0;
    bool output_is_terminal = false;

    zok::MainHeader main;

    // The current entry: its fixed header, its name as kept (DOS bytes,
    // zero-terminated) and where the block after it begins.
    zok::FileHeader file;
    char name[zok::file_name_kept + 1] = {};
    uint32_t next_block_position = 0;

    int error_level = 0;

    // Extraction of the current entry.
    bool test_only = false;
    bool prompt_shown = false;
    platform::File output;
    int32_t packed_left = 0;
    int32_t unpacked_left = 0;
    uint32_t crc = 0;
};

// Ends the run at once with an exit code (the terminal restored first).
[[noreturn]] void end_run(int exit_code);

// Output: bytes as they are, and an archived name in the form of this
// platform (control bytes as glyphs on a terminal).
void print(const char* text);
void print_name(const SfxState& s, const char* dos_name);
// Text of the archive (CP437), shown like a name but with its backslashes.
void print_dos_text(const SfxState& s, const char* text);

// Reads the next file header, skipping blocks of other types. False at the
// end of the archive; a header that fails its check ends the run.
bool read_file_header(SfxState& s);
void list_archive(SfxState& s);
void extract_archive(SfxState& s);

// The decompressor's input and output, also used by the stored copy.
size_t read_packed(SfxState& s, uint8_t* destination, size_t count);
void write_unpacked(SfxState& s, const uint8_t* data, size_t count);
// The two as the decompressor's callbacks, for entries, the comment and the
// authenticity record alike.
zok::UnpackIo unpack_io(SfxState& s);

// Reads size bytes of the archive, fewer only at its end; a failed read
// ends the run with "Read error".
size_t read_archive(SfxState& s, void* buffer, size_t size);

// Seeks the archive handle; a failed seek is a read error.
void seek_archive(SfxState& s, uint32_t position);

// Opens the next volume of the set (named by the own path, rewritten in
// place) positioned at the continuing entry's data, its header loaded.
void change_volume(SfxState& s);

// Opens a volume for reading: the exact name, else a name in the same
// directory that differs only in letter case.
platform::IoStatus open_volume(const char* path, platform::File* out);

// Shows the archive comment and asks for a key; Esc ends the run. The file
// position is kept.
void show_archive_comment(SfxState& s);

// Checks the authenticity record of the open volume and reports it: verbose
// right after the comment, quiet at the end and at every volume change.
void verify_authenticity(SfxState& s, bool verbose);

} // namespace sfx
