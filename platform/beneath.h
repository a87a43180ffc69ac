// beneath.h - making files and folders from archived names beneath a
// destination folder, never through a symbolic link.
//
// An extractor writes where the user asked and nowhere else. The
// destination itself is opened as the user names it (it may be a link the
// user made on purpose); every folder and file below it that comes from an
// archived name is opened relative to the folder that holds it, one
// component at a time, without following a link. A link standing on the
// way, which anybody who may write to the destination could have planted,
// is reported (IoStatus::link_in_path) and never crossed.
//
// Paths given here are relative, '/'-separated, and come from names the
// callers have already refused when they are absolute or have a ".."
// component; an empty component or "." is passed over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace platform {

// A folder held open: the destination, or one beneath it.
struct Folder {
    File handle;
};

inline bool is_open(const Folder& f) { return is_open(f.handle); }

// Opens the folder at path as the user names it (a link to a folder is
// followed).
IoStatus folder_open(const char* path, Folder* out);

void folder_close(Folder* f);

// Opens the folder that holds the last component of relative_path beneath
// base, making the folders that are missing when make is set, and points
// *name at that last component inside relative_path. A component that is a
// symbolic link gives IoStatus::link_in_path, one that is a file
// IoStatus::not_found (as a missing folder does when make is not set).
IoStatus folder_open_parent(const Folder& base, const char* relative_path, bool make, Folder* out,
                            const char** name);

// Opens (making the missing ones when make is set) the folder relative_path
// itself beneath base, under the same rules.
IoStatus folder_open_beneath(const Folder& base, const char* relative_path, bool make, Folder* out);

// ---- one name in an open folder -------------------------------------------
//
// name is one component. Nothing at the name is ever followed when it is a
// link: a create fails with IoStatus::exists, a rename replaces the link
// itself.

// Like file_create_new: IoStatus::exists when anything has the name.
IoStatus file_create_new_at(const Folder& f, const char* name, uint8_t attributes, File* out,
                            bool owner_only);

// Makes a folder; IoStatus::exists when the name is taken.
IoStatus make_directory_at(const Folder& f, const char* name);

// What has the name, a final link not followed.
enum class FileKind : uint8_t { none, regular, folder, link, other };
FileKind file_kind_at(const Folder& f, const char* name);

// Whether this process may write the file at the name, as the system
// judges it: a file the process may not write is never replaced.
bool file_writable_at(const Folder& f, const char* name);

IoStatus file_rename_at(const Folder& f, const char* from, const char* to);

IoStatus file_delete_at(const Folder& f, const char* name);

// Removes the folder at the name; it must be empty.
IoStatus remove_directory_at(const Folder& f, const char* name);

} // namespace platform
