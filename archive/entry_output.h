// entry_output.h - what a reader on this platform puts on the files and
// directories it extracts besides their bytes: times and permissions.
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
// None of this prints or fails a run: a file system that cannot keep a
// time or a mode leaves the extracted bytes as they are.
#pragma once

#include <cstdint>

#include "archive/format.h"
#include "platform/file.h"

namespace zok {

// Whether the output of the entry is made owner-only (file_create_new's
// owner_only): it gets its own permissions after the data.
inline bool output_gets_own_mode(const FileHeader& h) { return entry_unix_mode(h) != 0; }

// The entry's time and, when it carries one, its mode, on the open output
// whose data is complete.
void finish_output(platform::File f, const FileHeader& h);

// Directories made by this run, newest first.
struct MadeDirectory;
struct MadeDirectories {
    MadeDirectory* newest = nullptr;
};

// Notes a directory the run has just made for the entry h.
void note_made_directory(MadeDirectories* list, const char* path, const FileHeader& h);

// Puts every noted directory's time and mode on it, newest first, and
// forgets them.
void finish_made_directories(MadeDirectories* list);

} // namespace zok
