// dos_commands.h - DEL, COPY and REN carried out directly, with the
// wildcard rules of DOS, instead of through a command interpreter.
//
// Every name and path given to these functions is data: nothing in it is
// interpreted except the wildcards * and ? in the last path component of a
// source pattern (and of a REN or COPY target template). Letter case is
// ignored when names are matched, as DOS did.
//
// Links: a relative path, below the current folder, never passes through a
// symbolic link. Each of its folders is opened without following one, and
// a link in the last place is an entry like any other: DEL deletes it, REN
// renames it, COPY replaces it at the destination and never copies from it.
// An absolute path is resolved by the system as usual.
//
// Wildcards follow mask_rules_command_line (platform/dos_mask.h): a name
// and a pattern are each split at their last dot into a base and an
// extension, "*" matches the rest of its part and "?" one character, or
// nothing once the name's part has ended. So "*.*" matches every name, "*"
// only names without a dot, and "*.TXT" matches "notes.txt" and "a.b.txt".
#pragma once

#include <string>
#include <vector>

#include "platform/dos_mask.h"

namespace platform {

// The pattern against one name, under mask_rules_command_line.
bool dos_wildcard_match(const std::string& pattern, const std::string& name);

// The name a REN or COPY template makes of a source name: per part, "?"
// takes the source character at that position, "*" the rest of the
// source's part, other characters stay.
std::string dos_apply_template(const std::string& templ, const std::string& name);

// Names in directory (exact path, else the last component found ignoring
// case) matching pattern, in byte order. Directories are left out unless
// with_directories is set. False when the directory cannot be read.
bool dos_find(const std::string& directory, const std::string& pattern, bool with_directories,
              std::vector<std::string>* names);

// Each returns 0 when it did its work and 1 when nothing matched or an
// operation failed (the rest is still carried out).
// Deletes the files (and links) matching pattern; directories are kept.
int dos_delete(const std::string& pattern);
// Copies the regular files matching source into destination: a directory
// (empty: the current one), a template with wildcards, or a file name (one
// source only). A name that exists at the destination is replaced, never
// written through; a file is never copied onto itself.
int dos_copy(const std::string& source, const std::string& destination);
// Renames the files matching source, within their directory, to the names
// the template target (a name without a directory) makes.
int dos_rename(const std::string& source, const std::string& target);

// Runs one command text: its first word (case ignored) is DEL or ERASE,
// COPY, or REN or RENAME; the rest are its arguments, split into words by
// split_command_words. Returns the command's result, or -1 for a command
// this layer does not know or a wrong number of arguments.
int run_dos_command(const std::string& text);

} // namespace platform
