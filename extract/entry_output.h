// entry_output.h - the files and directories the readers make from entries:
// created, written, finished with the entry's time and mode, or abandoned.
//
// The self-extractor, the installer and `zok x` differ in what they ask,
// print and refuse, but they make their output the same way, here. A file
// being written is registered with the end of the program (platform's
// program_end.h) from its creation until it is finished or abandoned, so a
// run that ends early, by a failure or a signal, leaves no part of it.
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
#include "platform/file.h"

namespace zok::extract {

constexpr size_t output_path_capacity = 4096;

// The output file of the entry being extracted.
struct EntryOutput {
    platform::File file;
    int removal = -1;                      // its slot with the end of the program
    char path[output_path_capacity] = {};  // while open
};

inline bool output_is_open(const EntryOutput& out) { return platform::is_open(out.file); }

// What happens when the name is taken.
enum class Existing : uint8_t {
    fail,     // IoStatus::exists, nothing touched
    replace,  // a new file in its place: a link standing there is replaced,
              // never followed (file_create_anew)
};

// Creates the output of the entry h at path (a path of this platform) with
// the DOS attribute bits given; a file with a mode of its own is made
// owner-only until it gets it. ok: open and registered with the end of the
// program. Directories on the way are the caller's business.
platform::IoStatus open_output(EntryOutput* out, const char* path, uint8_t attributes,
                               const FileHeader& h, Existing existing);

// The data is complete: the entry's time and mode go on, the file is closed
// and kept. The status of the close (a network file system may report a
// failed write only there); the file is kept either way.
platform::IoStatus close_output(EntryOutput* out, const FileHeader& h);

// The output goes: closed, deleted and forgotten. Nothing when none is open.
void abandon_output(EntryOutput* out);

// Directories made by this run, newest first.
struct MadeDirectory;
struct MadeDirectories {
    MadeDirectory* newest = nullptr;
};

// Makes the directory of the entry h at path, its parents first: ok when it
// was made (and noted in made), exists when the name was taken (by a
// directory or anything else: the caller decides), or the failure.
platform::IoStatus make_entry_directory(const char* path, const FileHeader& h,
                                        MadeDirectories* made);

// Puts every noted directory's time and mode on it, newest first, and
// forgets them.
void finish_made_directories(MadeDirectories* list);

} // namespace zok::extract
