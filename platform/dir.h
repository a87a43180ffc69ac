// dir.h - the current directory and the removal of directories.
//
// The converter works inside a temporary directory that it enters and
// leaves; these are the calls it needs for that, kept here so that no other
// folder includes an OS header.
#pragma once

#include <string>

#include "platform/file.h"

namespace platform {

IoStatus change_directory(const char* path);

// The absolute path of the current directory ("/" for the root).
bool current_directory(std::string* out);

// Removes an empty directory.
IoStatus remove_directory(const char* path);

// Gives a real directory (never one reached through a link) owner read,
// write and search permission, so that what it holds can be removed.
IoStatus make_directory_writable(const char* path);

// Like list_directory, but fails instead of following a link where the
// directory is expected.
IoStatus list_directory_no_follow(const char* path, void (*visit)(void* context, const char* name),
                                  void* context);

// True when something (a file, a directory, a link, dangling or not) has
// this name.
bool name_exists(const char* path);

// Makes path a symbolic link to target. An existing name gives
// IoStatus::exists.
IoStatus make_symbolic_link(const char* target, const char* path);

// True when this process may create files in the directory.
bool directory_is_writable(const char* path);

// Makes a new directory, owner-only, whose name is prefix followed by
// characters that no other directory there has, in $TMPDIR (/tmp when that
// is not set), and puts its path into *path. For a process that needs a
// folder of its own (a fuzzer's scratch folder). False when none could be
// made.
bool make_temporary_directory(const char* prefix, std::string* path);

} // namespace platform
