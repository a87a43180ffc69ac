// search.h - the converter's command line and the search for archives.
//
// Every archive to convert is collected before the first conversion, so
// archives that the conversions create are never picked up by the same run.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "converter/shard.h"

namespace zokconv {

enum class CommandLine { ok, usage };

// The most archives converted at once (-j).
constexpr unsigned most_jobs = 1024;

// What the command line names besides the switches.
struct Arguments {
    std::vector<std::string> archives; // archive paths and masks, in order
    std::string config_file;           // -c FILE, empty: looked for
    std::string log_file;              // -l FILE, empty: default_log_path
    bool list = false;                 // --list: print the archives, convert nothing
    bool nul_separated = false;        // -0: --list ends each name with a NUL
    Shard shard;                       // --shard K/N
    std::string report_file;           // --report FILE
    unsigned jobs = 1;                 // -j N
    // What a run tells its nested runs (--depth, --tally, --log-tag).
    int depth = 0;
    std::string tally_file;
    std::string log_tag;
};

// Reads the switches (-r, -n, -k; "-" first, the letter in any case, a
// third character "-" switches off), the options with a value (-c FILE,
// -l FILE, -j N, --shard K/N, --report FILE, --max-depth N, --max-inside
// N, --reserve SIZE, and the nested run's --depth N, --tally FILE and
// --log-tag TEXT; a long option's value also after '='), -0, --list, and
// the archive arguments, every one of them: a shell that expands
// "files/*.*" hands over each name as an argument of its own. An option's
// value is never an archive argument. A leading '/' begins an absolute path
// here, not a switch. Gives usage for no arguments, an unknown switch or
// option, an option without its value or a value out of range.
CommandLine parse_command_line(const std::vector<std::string>& args, Options* options,
                               Arguments* arguments);

// Reads a size in bytes: decimal digits, optionally followed by K, M or G
// (powers of 1024, letter case ignored). False for anything else or a
// size beyond 2^62.
bool parse_size(const std::string& text, int64_t* bytes);

// Reads "K/N" for --shard (decimal, 1 <= K <= N). False for anything else.
bool parse_shard(const std::string& text, Shard* shard);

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
// (and, with recurse, in every subdirectory whose name begins neither with
// a dot nor with "$TMP$_", the converter's own temporary folders) that
// matches mask, whose extension (after its last dot) names a source type
// and whose path relative to search_directory falls in shard, unless seen
// already holds it: an archive named by two arguments is converted once,
// in the part that the first argument gives it. False when there was no
// memory for one more path.
bool find_archives(const Config& config, const std::string& search_directory,
                   const std::string& mask, bool recurse, const Shard& shard, StringList* found,
                   std::set<std::string>* seen);

} // namespace zokconv
