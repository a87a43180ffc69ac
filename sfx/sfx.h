// sfx.h - the state of one run of the plain self-extractor and the steps
// that share it.
//
// The stub is one flow over one record: start-up fills it, the shared reader
// (archive/reader.h) keeps the open volume and the current entry in it, and
// extraction works through it. It is passed explicitly so the steps can be
// read (and called back from the decompressor) without hidden globals.
//
// A step that cannot go on returns why (a Stop); nothing here ends the
// program but main, which says what each Stop means and chooses the exit
// code, so the run never ends in the middle of a callback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/cipher.h"
#include "archive/format.h"
#include "archive/reader.h"
#include "archive/unpack.h"
#include "extract/entry_output.h"
#include "platform/file.h"

namespace sfx {

enum class RunMode : uint8_t { none, extract, test, list };

// Why a run ends before its end: every one ends it with exit code 1.
enum class Stop : uint8_t {
    none,
    read_error,      // "Read error"
    broken_archive,  // "Broken archive"
    write_error,     // "Write error"
    unknown_method,  // ": unknown method" behind the entry's name
    quiet,           // the user stopped it, or nobody is there to answer:
                     // nothing more is said
};

constexpr size_t own_path_capacity = 4096;
constexpr size_t password_length = 128;
constexpr size_t password_capacity = password_length + 1;
// A kept name is at most 79 DOS bytes; as UTF-8 each may take 3 bytes.
constexpr size_t path_capacity = zok::file_name_kept * 3 + 1;

struct SfxState {
    RunMode mode = RunMode::none;
    char* own_path = nullptr; // own_path_capacity bytes
    // The open volume, its main header and the current entry; the reader
    // reads the file through a source over archive_file.
    zok::ArchiveReader archive;
    platform::File archive_file;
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
    bool prompt_shown = false;
    zok::extract::EntryOutput output;
};

// The run after start-up, with s.archive.source, s.work, s.cipher and
// s.password set: finds the archive (the first marker within the search
// window), shows its comment and authenticity, lists, tests or extracts
// every entry (in the current directory) and reports the authenticity
// again. Stop::none when it got through; error_level says whether an entry
// failed.
Stop run(SfxState& s);

// What a Stop says on the way out (a stop that says nothing: "").
const char* stop_message(Stop stop);

// The Stop of a failed read: a read error, a volume nobody could insert,
// or else a broken archive.
Stop stop_for(zok::ReadStatus status);

// Output: bytes as they are, and an archived name in the form of this
// platform (control bytes as glyphs on a terminal).
void print(const char* text);
void print_name(const SfxState& s, const char* dos_name);
// Text of the archive (CP437), shown like a name but with its backslashes.
void print_dos_text(const SfxState& s, const char* text);

// Reads the next file header, skipping blocks of other types: ok, end at
// the end of the archive, or the failure.
zok::ReadStatus read_file_header(SfxState& s);
Stop list_archive(SfxState& s);
Stop extract_archive(SfxState& s);

// The volume change of the set (a zok::VolumeChange callback): opens the
// next volume (named by the own path, rewritten in place) and reads the
// continuing entry's header. volume_missing when nobody is there to insert
// the disk.
zok::ReadStatus change_volume(void* state);

// Shows the archive comment and asks for a key; Esc stops the run.
Stop show_archive_comment(SfxState& s);

// Checks the authenticity record of the open volume and reports it: verbose
// right after the comment, quiet at the end and at every volume change.
// False when the reading of a packed record failed.
bool verify_authenticity(SfxState& s, bool verbose);

} // namespace sfx
