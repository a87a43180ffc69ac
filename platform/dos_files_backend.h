// dos_files_backend.h - what the shared DEL, COPY and REN (dos_files.cpp)
// ask of the system's backend (posix/dos_files.cpp, windows/dos_files.cpp):
// folders held open, and the entries in them. Only these files include it.
//
// Every name given here is one entry of the folder, a name without a
// separator, and is never followed when it is a link.
#pragma once

#include <string>
#include <vector>

namespace platform::backend {

// A folder a command works in, as the backend holds it; made by
// open_command_folder and given back to close_command_folder.
struct CommandFolder;

// Opens a folder: an absolute one as the system resolves it (links in it
// may be followed), a relative one (empty: the current folder) one
// component at a time, never through a link, each component found
// regardless of letter case. Null when it cannot.
CommandFolder* open_command_folder(const std::string& directory);

// Nothing for null.
void close_command_folder(CommandFolder* folder);

// The entry of folder named name, found regardless of letter case (the
// exact name first); empty when there is none.
std::string entry_named(const CommandFolder& folder, const std::string& name);

// The names in folder, "." and ".." left out, in byte order.
std::vector<std::string> names_in(const CommandFolder& folder);

// Whether the entry is a folder itself (a link to one is not).
bool is_directory_in(const CommandFolder& folder, const std::string& name);

// Removes the entry (a link itself, never what it points at).
bool remove_entry_in(const CommandFolder& folder, const std::string& name);

// Renames the entry within its folder, never over another one (a change of
// letter case only is the same entry).
bool rename_entry_in(const CommandFolder& folder, const std::string& from, const std::string& to);

// Copies one regular file between folders. The source is never a link
// below the current folder; a name in the way at the destination is
// removed first, so nothing is written through it, and a file is never
// copied onto itself. What was begun is removed when the copy fails.
bool copy_entry(const CommandFolder& from_folder, const std::string& from,
                const CommandFolder& to_folder, const std::string& to);

} // namespace platform::backend
