// terminal.h - a child on a pseudo-terminal of its own, the way a program
// runs in a terminal window: the test reads everything the child sends,
// types keys once the child shows what it waits for, and reads the
// terminal's settings to see that the child put them back.
//
// Each wait is for an event on the terminal (a text, the raw mode a key
// read sets, the hang-up when the child's side closes) within a budget by
// the clock; a terminal that hung up ends every wait at once.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace testing_support {

// The settings of a terminal, as far as a program changes and restores them.
struct TerminalModes {
    bool valid = false;
    unsigned input_flags = 0, output_flags = 0, control_flags = 0, local_flags = 0;
    std::string characters;  // the special characters (erase, interrupt, ...)
    bool canonical = false;  // lines are read, not single keys
};
TerminalModes terminal_modes(int fd);
// The settings of the terminal device at path (such as /dev/pts/3).
TerminalModes terminal_modes_of(const std::string& path);
bool same_modes(const TerminalModes& a, const TerminalModes& b);

struct TerminalOptions {
    int rows = 0, columns = 0;      // the terminal's size; 0: none is set
    std::string cwd;                // empty: the current directory
    std::vector<std::string> env;   // NAME=VALUE entries set in the child
    // Keys typed before the child starts, for an answer the child waits for
    // only briefly (a busy machine may not let the test answer in time).
    // The terminal then starts without echo, so they are not shown.
    std::string typed_ahead;
};

struct Terminal {
    Child child;
    int master = -1;          // the test's side of the terminal
    std::string output;       // everything the child sent so far
    bool hung_up = false;     // the child's side is closed: nothing more comes
    TerminalModes initial;    // the settings before the child could change them
    Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal();
};

bool start_program_on_terminal(Terminal& t, const std::vector<std::string>& argv,
                               const TerminalOptions& options = {});
// Runs body in a forked copy of the test program on the terminal; the child
// exits with 0 when body returns.
bool start_function_on_terminal(Terminal& t, const std::function<void()>& body,
                                const TerminalOptions& options = {});

// Adds what the terminal has to output, waiting up to wait for it; false
// once the terminal hung up.
bool read_terminal(Terminal& t, std::chrono::milliseconds wait);
// Waits until output holds text count times.
bool wait_for_output(Terminal& t, const std::string& text, size_t count = 1,
                     std::chrono::milliseconds budget = wait_budget);
// Waits until the child has the terminal in raw mode: it reads single keys.
bool wait_for_raw_mode(Terminal& t, std::chrono::milliseconds budget = wait_budget);
bool type_on_terminal(Terminal& t, const std::string& bytes);

// Sees the output so far after every read and returns the keys to type then
// (empty: none).
using Answer = std::function<std::string(const std::string& output)>;

// Reads until the terminal hangs up, typing what answer says, then waits for
// the child's end; past the budget the child is killed.
ChildEnd finish_terminal(Terminal& t, const Answer& answer = {},
                         std::chrono::milliseconds budget = wait_budget);

} // namespace testing_support
