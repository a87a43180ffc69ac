// search.h - the converter's command line and the search for archives.
//
// Every archive to convert is collected before the first conversion, so
// archives that the conversions create are never picked up by the same run.
#pragma once

#include <string>
#include <vector>

#include "converter/converter.h"

namespace zokconv {

enum class CommandLine { ok, usage };

// Reads the switches (-r, -n, -k; "-" first, the letter in any case, a
// third character "-" switches off) and the archive argument, the last one
// given. A leading '/' begins an absolute path here, not a switch. Gives
// usage for no arguments or an unknown switch letter.
CommandLine parse_command_line(const std::vector<std::string>& args, Options* options,
                               std::string* archive_argument, bool* have_argument);

// Splits the archive argument behind its last '/' into the directory to
// search and the mask; the directory comes back absolute with a trailing
// '/'. A directory that does not exist gives the current one.
void resolve_search_path(const std::string& argument, std::string* search_directory,
                         std::string* mask);

// The converter's own wildcard test, letter case ignored: "*" covers the
// rest of the name part it stands in (the part before the last dot, or the
// extension), "?" exactly one character. So "*" does not match names with
// an extension and "*.*" does not match names without a dot.
bool match_mask(const std::string& mask, const std::string& name);

// Appends to found the full path of every regular file in search_directory
// (and, with recurse, in every subdirectory whose name does not begin with
// a dot) that matches mask and whose extension (after its last dot) names a
// source type. False when there was no memory for one more path.
bool find_archives(const Config& config, const std::string& search_directory,
                   const std::string& mask, bool recurse, StringList* found);

} // namespace zokconv
