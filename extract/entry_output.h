// entry_output.h - the files and directories the readers make from entries:
// created beneath the destination, written, finished with the entry's time
// and mode, or abandoned.
//
// The self-extractor, the installer and `zok x` differ in what they ask,
// print and refuse, but they make their output the same way, here:
//
// - Beneath the destination only. The destination is opened as the user
//   named it; every folder and file below it that comes from an archived
//   name is opened one component at a time without following a link
//   (platform/beneath.h), so a link that somebody planted below the
//   destination is reported (IoStatus::link_in_path), never written
//   through.
// - Nothing lost. A file that stands at the name is replaced only once its
//   replacement is whole: the new data goes to a temporary name in the same
//   folder and is renamed over the old name by close_output; abandoning it,
//   a failure or a signal removes the temporary and the old file stays as
//   it was. A new file that is abandoned is deleted.
// - Nothing left half-written. The file being written (or its temporary)
//   is registered with the end of the program (platform/program_end.h)
//   until it is finished or abandoned, so a run that ends early leaves no
//   part of it.
//
// An entry written on a Unix host carries its mode (format.h,
// entry_unix_mode): its permission bits & 0777 go on the file through the
// handle once the data is written, and the file is made owner-only until
// then. Without a mode the DOS rule holds (read-only: 0444), as file.h
// applies it at creation. A directory gets its time, and its mode, only
// when everything inside it has been written, since writing into it moves
// its time and a mode without write permission would stop the writing;
// they are put back newest first, so a directory deeper down is done
// before the one that holds it. Only directories the run made itself are
// touched: one that was there already keeps what it had.
//
// A file system that cannot keep a time or a mode leaves the extracted
// bytes as they are; that fails nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/format.h"
#include "platform/beneath.h"
#include "platform/file.h"

namespace zok::extract {

constexpr size_t output_path_capacity = 4096;

// Where the output goes: a folder held open, and its path as given.
struct Destination {
    platform::Folder folder;
    char path[output_path_capacity];  // set by open_destination
};

// Opens the destination at path ("" or "." for the current folder), as
// named: a link to a folder is followed. It must exist.
platform::IoStatus open_destination(Destination* d, const char* path);

void close_destination(Destination* d);

// The output file of the entry being extracted.
struct EntryOutput {
    platform::File file;
    platform::Folder folder;               // the folder that holds it
    bool folder_lent = false;              // the caller's (open_output_in), not closed here
    int removal = -1;                 // its slot with the end of the program
    char name[output_path_capacity];  // its name in folder, while open
    // The temporary name the data is written under while an old file
    // stands at name; empty for a new file.
    char temporary[16];
};

inline bool output_is_open(const EntryOutput& out) { return platform::is_open(out.file); }

// What happens when the name is taken.
enum class Existing : uint8_t {
    fail,     // IoStatus::exists, nothing touched
    replace,  // the file (or link) standing there is replaced once the new
              // data is whole; a folder there is IoStatus::is_directory, a
              // file this process may not write IoStatus::denied
};

// Creates the output of the entry h at relative_path (a path of this
// platform, relative to the destination) with the DOS attribute bits
// given; a file with a mode of its own is made owner-only until it gets it.
// make_folders makes the missing folders on the way. ok: open and
// registered with the end of the program. IoStatus::link_in_path: a
// symbolic link stands on the way (nothing is made).
platform::IoStatus open_output(EntryOutput* out, const Destination& d, const char* relative_path,
                               uint8_t attributes, const FileHeader& h, Existing existing,
                               bool make_folders);

// The same in a folder beneath the destination that the caller holds open
// (for the files of one folder made one after the other), name being one
// component: the folder must stay open until the output is closed,
// abandoned or put in place.
platform::IoStatus open_output_in(EntryOutput* out, const platform::Folder& folder, const char* name,
                                  uint8_t attributes, const FileHeader& h, Existing existing);

// The data is complete: the entry's time and mode go on, the file is closed
// and kept under its name (replacing what stood there). The status of the
// close or of the rename; the data is kept either way where it can be.
platform::IoStatus close_output(EntryOutput* out, const FileHeader& h);

// close_output in two steps, for a reader that writes several entries at
// once and replaces old files in the order of the archive. finish_output
// puts the time and mode on and closes the file: a new file is then kept
// under its name and done with, a replacement waits under its temporary
// name (still removed by an early end) for put_in_place, which renames it
// over the old file, or for abandon_output. The status of the close, and
// of the rename.
platform::IoStatus finish_output(EntryOutput* out, const FileHeader& h);
platform::IoStatus put_in_place(EntryOutput* out);

// A replacement that finish_output left waiting for put_in_place.
inline bool output_waits(const EntryOutput& out) {
    return !platform::is_open(out.file) && platform::is_open(out.folder);
}

// The output goes: closed and deleted (a temporary, so whatever stood at the
// name stays), and forgotten. Nothing when none is open or waiting.
void abandon_output(EntryOutput* out);

// Directories made by this run, newest first.
struct MadeDirectory;
struct MadeDirectories {
    MadeDirectory* newest = nullptr;
};

// Makes the directory of the entry h at relative_path beneath the
// destination, its parents first: ok when the folder is there (*made_now:
// made by this call and noted in made, else there before), exists when
// something else has the name, IoStatus::link_in_path when a link stands
// on the way or at the name, or the failure.
platform::IoStatus make_entry_directory(const Destination& d, const char* relative_path,
                                        const FileHeader& h, MadeDirectories* made,
                                        bool* made_now);

// Puts every noted directory's time and mode on it, newest first, and
// forgets them; each is reached beneath its destination as it was made.
void finish_made_directories(MadeDirectories* list);

// ---- for a reader that works ahead of what it has told --------------------

// Makes the folder at relative_path beneath the destination, whose parent
// must be there: ok when a folder stands there now (*made_now: made by this
// call), else the failure, with nothing made.
platform::IoStatus make_folder(const Destination& d, const char* relative_path, bool* made_now);

// Takes back what the run made and does not keep, when the run ends before
// the entries it made them for: the file at relative_path (a link there is
// removed, never followed), or the empty folder.
void remove_made_file(const Destination& d, const char* relative_path);
void remove_made_folder(const Destination& d, const char* relative_path);

} // namespace zok::extract
