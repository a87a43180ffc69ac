// pty.h - runs a program with a pseudo-terminal as its standard input,
// output and error, the way it runs in a terminal window, and returns all
// the terminal received.
#pragma once

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/terminal.h"

namespace pty_test {

// answer, when given, sees the output so far after every read and returns
// the keys to type then (empty: none).
inline testing_support::RunResult run_on_terminal(const std::vector<std::string>& argv,
                                                  const std::string& cwd,
                                                  const testing_support::Answer& answer = {}) {
    testing_support::RunResult result;
    testing_support::Terminal t;
    testing_support::TerminalOptions options;
    options.cwd = cwd;
    // A terminal window's terminal, whatever the tests run under.
    options.env = {"TERM=xterm"};
    if (!testing_support::start_program_on_terminal(t, argv, options)) return result;
    testing_support::ChildEnd end = testing_support::finish_terminal(t, answer);
    result.out = t.output;
    result.exit_code = !end.ended ? -1 : end.signal != 0 ? 128 + end.signal : end.exit_code;
    return result;
}

} // namespace pty_test
