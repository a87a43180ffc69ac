// sfx.h - the state of one run of the plain self-extractor and the steps
// that share it.
//
// The stub is one flow over one record: start-up fills it, the shared reader
// (archive/reader.h) keeps the open volume and the current entry in it, and
// extraction works through it. It is passed explicitly so the steps can be
// read (and called back from the decompressor) without hidden globals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/cipher.h"
#include "archive/format.h"
#include "archive/reader.h"
#include "archive/unpack.h"
#include "platform/file.h"

namespace sfx {

enum class RunMode : uint8_t { none, extract, test, list };

constexpr size_t own_path_capacity = 4096;
constexpr size_t password_length = 128;
constexpr size_t password_capacity = password_length + 1;
// A kept name is at most 79 DOS bytes; as UTF-8 each may take 3 bytes.
constexpr size_t path_capacity = zok::file_name_kept * 3 + 1;

struct SfxState {
    RunMode mode = RunMode::none;
    char* own_path = nullptr; // own_path_capacity bytes
    // The open volume, its main header and the current entry.
    zok::ArchiveReader archive;
    // The decompressor with its window and input buffer, one for the run
    // (solid groups continue its stream); the comment uses its window too.
    zok::Workspace* work = nullptr;
    // A second one for a packed authenticity record, which may be read in
    // the middle of an entry; made when first needed.
    zok::Workspace* record_work = nullptr;
    zok::CipherState* cipher = nullptr;

    // The user's password: up to 128 characters, kept between entries and
    // wiped when the extraction loop ends.
    char* password = nullptr; // password_capacity bytes

    // Outcome of the first authenticity check, reported again later:
    // 0 ok, 1 other version, 2 bad block header, 3 failed.
    int authenticity_status = 0;
    bool output_is_terminal = false;

    int error_level = 0;

    // Extraction of the current entry: its data, and where it goes.
    zok::EntryStream stream;
    bool test_only = false;
    bool prompt_shown = false;
    platform::File output;
    int output_removal = -1;  // the output is removed if the run ends early
};

// Ends the run at once with an exit code, after the end steps (the terminal
// restored, a file being written removed).
[[noreturn]] void end_run(int exit_code);

// Ends the run as a failed read or a broken archive: the message, exit code 1.
[[noreturn]] void read_failed(zok::ReadStatus status);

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

// The decompressor's callbacks over s.stream, for entries and the comment
// alike: a failed read ends the run, output goes to the file unless
// test_only.
zok::UnpackIo unpack_io(SfxState& s);

// The volume change of the set: opens the next volume (named by the own
// path, rewritten in place) and reads the continuing entry's header.
zok::ReadStatus change_volume(void* state);

// Shows the archive comment and asks for a key; Esc ends the run.
void show_archive_comment(SfxState& s);

// Checks the authenticity record of the open volume and reports it: verbose
// right after the comment, quiet at the end and at every volume change.
void verify_authenticity(SfxState& s, bool verbose);

} // namespace sfx
