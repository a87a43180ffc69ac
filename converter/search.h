// search.h - the converter's command line and the search for archives.
//
// Every archive to convert is collected before the first conversion, so
// archives that the conversions create are never picked up by the same run.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "converter/converter.h"

namespace zokconv {

enum class CommandLine { ok, usage };

// What the command line names besides the switches.
struct Arguments {
    std::vector<std::string> archives; // archive paths and masks, in order
    std::string config_file;           // -c FILE, empty: looked for
    std::string log_file;              // -l FILE, empty: beside the configuration
};

// Reads the switches (-r, -n, -k; "-" first, the letter in any case, a
// third character "-" switches off; -c FILE and -l FILE) and the archive
// arguments, every one of them: a shell that expands "files/*.*" hands over
// each name as an argument of its own. A leading '/' begins an absolute
// path here, not a switch. Gives usage for no arguments, an unknown switch
// letter, or -c or -l without a file.
CommandLine parse_command_line(const std::vector<std::string>& args, Options* options,
                               Arguments* arguments);

// The search directory and mask of one archive argument: a directory named
// alone stands for every archive in it ("*.*"), anything else goes through
// resolve_search_path.
void search_place_of(const std::string& argument, std::string* search_directory,
                     std::string* mask);

// Splits the archive argument behind its last '/' into the directory to
// search and the mask; the directory comes back absolute with a trailing
// '/'. A directory that does not exist gives the current one.
void resolve_search_path(const std::string& argument, std::string* search_directory,
                         std::string* mask);

// The converter's own wildcard test, platform::mask_rules_archive_search:
// letter case ignored, "*" covers the rest of the name part it stands in
// (the part before the last dot, or the extension), "?" exactly one
// character. So "*" does not match names with an extension and "*.*" does
// not match names without a dot.
bool match_mask(const std::string& mask, const std::string& name);

// Appends to found the full path of every regular file in search_directory
// (and, with recurse, in every subdirectory whose name does not begin with
// a dot) that matches mask and whose extension (after its last dot) names a
// source type, unless seen already holds it: an archive named by two
// arguments is converted once. False when there was no memory for one more
// path.
bool find_archives(const Config& config, const std::string& search_directory,
                   const std::string& mask, bool recurse, StringList* found,
                   std::set<std::string>* seen);

} // namespace zokconv
