// converter.h - the state of one run of the converter and the way it
// reports events.
//
// One Run record lives from start-up to exit; every step gets it passed
// explicitly. An event goes twice: to the screen, where its text begins
// with a line feed, and to the log, where it ends with one.
#pragma once

#include <string>

#include "converter/config.h"

namespace zokconv {

struct Options {
    bool recurse_subdirs = false;   // -r
    bool convert_nested = true;     // -n
    bool keep_archive_time = true;  // -k
};

struct Run {
    Config config;
    Options options;
    std::string program_path;  // the program file, for the nested run
    std::string config_path;   // the configuration in use, for the nested run
    std::string log_file_name;
    int exit_code = 0;
    bool output_is_terminal = false;
};

// Writes text to standard output. On a terminal, control characters other
// than line feed, carriage return and tab are shown as '?', so a file name
// cannot steer the terminal; redirected output stays byte for byte.
void screen(const Run& run, const std::string& text);

// Appends one time-stamped line to the log; message brings its line end.
// A log that cannot be opened costs the line and a message, not the run.
void write_log(const Run& run, const std::string& message);

// screen("\n" + text) and write_log(text + "\n").
void report(const Run& run, const std::string& text);

// Appends what an outside program wrote to the log, below the line that
// reports its failure: each line indented, without a time stamp, "[...]"
// first when the start was cut. Nothing for empty output.
void write_log_output(const Run& run, const std::string& output, bool cut);

// The log's time stamp "%02d/%02d/%02d %02d:%02d:%02d - " with the date
// fields in the order of the locale (platform/local_date.h).
struct LocalStamp {
    int year, month, day, hour, minute, second;
};
std::string log_stamp(const LocalStamp& when, int date_order);

// The program path with the text from the last dot of its last component
// replaced by ".LOG" (appended when that component has no dot).
std::string log_name_for(const std::string& program_path);

// Where the log goes when no -l names it: beside the configuration used
// when that folder is writable (it is not, once installed system-wide),
// else in the current folder. The file's name is the one log_name_for gives.
std::string log_path_beside(const std::string& config_path, const std::string& program_path);

} // namespace zokconv
