// report.h - how zok speaks to its user: messages on standard error, results
// on standard output, and the exit codes, the same for every command.
//
// Every message goes out behind the progress line (taken off first) and
// behind whatever standard output still holds, so the two streams never run
// into each other on one terminal. Helpers return the exit code they were
// given, so that a failure is reported and passed up in one statement; only
// main() ends the program, with the code that came up to it.
#pragma once

#include <string>

namespace zok_cli {

constexpr int exit_ok = 0;
constexpr int exit_failure = 1; // something failed or was left out
constexpr int exit_usage = 2;   // a wrong command line

// "zok: MESSAGE" on standard error; returns code.
int complain(int code, const std::string& message);

// The same for a warning that decides nothing by itself.
void warn(const std::string& message);

// A wrong command line: the message and where to find help; returns
// exit_usage.
int usage(const std::string& message);

// Formatted output on standard output.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace zok_cli
