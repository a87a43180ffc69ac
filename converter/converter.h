// converter.h - the state of one run of the converter and the way it
// reports events.
//
// One Run record lives from start-up to exit; every step gets it passed
// explicitly. An event goes twice: to the screen, where its text begins
// with a line feed, and to the log, where it ends with one.
//
// A run that a user started converts archives at depth 0. An archive's
// nested archives are converted by a nested run of this program, started
// inside the archive's temporary folder at depth 1, and so on down; each
// nested run is told the configuration, the log and the limits of its
// parent on its command line.
#pragma once

#include <cstdint>
#include <string>

#include "converter/config.h"

namespace zokconv {

// What one archive may hold, so that an archive built to nest without end,
// to hold archives by the thousand or to unpack into more than the disk
// holds, is refused instead of converted.
struct Limits {
    int max_depth = 8;              // archives nested deeper than this many levels
    uint32_t max_inside = 1000;     // archives inside one archive, all levels together
    int64_t disk_reserve = 100 << 20; // bytes every file system in use keeps free
};

struct Options {
    bool recurse_subdirs = false;   // -r
    bool convert_nested = true;     // -n
    bool keep_archive_time = true;  // -k
    Limits limits;
};

// The limit an archive reached, if any.
enum class Limit : unsigned char { none, depth, inside, disk };

// The end of the log message "Archive %s is not converted: ..." for limit
// (not none), with the limit's value.
std::string limit_text(Limit limit, const Limits& limits);

struct Run {
    Config config;
    Options options;
    std::string program_path;  // the program file, for the nested run
    std::string config_path;   // the configuration in use, for the nested run
    std::string log_file_name;
    std::string start_folder;  // the current folder at start: conversions start and end there
    int depth = 0;             // how deep the archives this run converts are nested
    std::string tally_path;    // the file that counts the archives inside the top archive
    std::string log_tag;       // with -j: the archive each log entry of this process is about
    std::string first_problem; // the first event logged for the archive under way
    Limit limit = Limit::none; // the limit the archive under way reached
    int exit_code = 0;
    bool output_is_terminal = false;
};

// Writes text to standard output. On a terminal, control characters other
// than line feed, carriage return and tab are shown as the PC's glyphs, so
// a file name cannot steer the terminal; redirected output stays byte for
// byte.
void screen(const Run& run, const std::string& text);

// Appends one entry to the log: a time stamp, with a log tag the archive
// in brackets, then message, which brings its line end. The entry goes out
// in one write to a file opened for appending, so entries of processes
// that share the log never mix. A log that cannot be opened costs the
// entry and a message, not the run; its folder is made when missing. The
// first entry for an archive becomes its first_problem.
void write_log(Run& run, const std::string& message);

// screen("\n" + text) and write_log(text + "\n").
void report(Run& run, const std::string& text);

// What an outside program wrote, as it goes below the line that reports
// its failure: each line indented, "[...]" first when the start was cut.
// Empty for empty output.
std::string program_output_lines(const std::string& output, bool cut);

// The log's time stamp "%02d/%02d/%02d %02d:%02d:%02d - " with the date
// fields in the order of the locale (platform/local_date.h).
struct LocalStamp {
    int year, month, day, hour, minute, second;
};
std::string log_stamp(const LocalStamp& when, int date_order);

// The program path with the text from the last dot of its last component
// replaced by ".LOG" (appended when that component has no dot).
std::string log_name_for(const std::string& program_path);

// Where the log goes when no -l names it. A configuration in the current
// folder makes that a working folder of its own, and the log stays beside
// it; otherwise the log goes into the user's state folder, in zok/ below
// $XDG_STATE_HOME (by default ~/.local/state), and into the current folder
// only when there is no home. Never beside the program. The file's name is
// the one log_name_for gives.
std::string default_log_path(const std::string& config_path, const std::string& current_folder,
                             const std::string& program_path);

} // namespace zokconv
