// process.h - the programs under test run the way a user runs them, and
// children a test watches while they run.
//
// run_program runs a program to its end: arguments, bytes on standard
// input, a working directory; it returns the exit code and both outputs.
// A Child is a program (or a function of the test, in a forked copy of the
// test program) that the test talks to while it runs: it types keys into a
// pipe, waits until the child sleeps waiting for them, sends signals and
// waits for the end. Every wait is by the clock (wait.h), and a child still
// running when its record goes is killed.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/wait.h"

namespace testing_support {

struct RunResult {
    int exit_code = -1;  // 128 + signal number when killed by a signal
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string input;                 // written to standard input, then closed
    std::string cwd;                   // empty: the current directory
    std::vector<std::string> env;      // extra NAME=VALUE entries
    int timeout_seconds = 60;          // the child is killed after this
    // The largest file the program may write, in bytes (a write beyond it
    // fails as on a full quota); 0: no limit.
    unsigned long long file_size_limit = 0;
};

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

// The environment of the test program itself (and so of the children it
// starts after).
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// Sets environment variables for the life of the record, then puts each
// back as it was before the record first set it.
struct ScopedEnvironment {
    struct Saved {
        std::string name, value;
        bool was_set;
    };
    std::vector<Saved> saved;
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() { restore(); }
    // value nullptr: unset.
    void set(const std::string& name, const char* value);
    // Puts them back now, rather than when the record goes.
    void restore();
};

// Makes the C library's local time follow TZ again after it was changed.
void reload_time_zone();

int process_id();
// Root may write anywhere, whatever a file's mode says.
bool running_as_root();

// Keeps the calling process (and the programs it starts after) on the
// first count processors of its affinity mask; false when it cannot.
bool keep_to_processors(int count);

// How a child ended.
struct ChildEnd {
    bool ended = false;  // false: still running when the budget was spent (it was killed then)
    int exit_code = -1;  // when it exited
    int signal = 0;      // the signal that ended it; 0 when it exited
};
bool exited_with(const ChildEnd& end, int exit_code);
bool killed_by(const ChildEnd& end, int signal);
std::ostream& operator<<(std::ostream& out, const ChildEnd& end);

struct ChildOptions {
    std::string cwd;                // empty: the current directory
    std::vector<std::string> env;   // NAME=VALUE entries set in the child
    bool keys_on_pipe = false;      // standard input a pipe (type_keys), else /dev/null
    bool quiet = true;              // standard output and error go to /dev/null
    // Standard output a pipe the test holds open and never reads: once it
    // is full the child waits in writing to it.
    bool output_unread = false;
    int terminal = -1;              // a pseudo-terminal's other end: the child's controlling
                                    // terminal and standard streams (terminal.h sets it)
};

// A child the test started. The child starts with the signal dispositions
// a program normally starts with, whatever the test program inherited.
struct Child {
    int pid = -1;
    int input = -1;   // the pipe to its standard input, when it has one
    int output = -1;  // the pipe from its standard output (output_unread)
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();
};

bool start_program(Child& child, const std::vector<std::string>& argv, const ChildOptions& options = {});
// Runs body in a forked copy of the test program; the child exits with 0
// when body returns.
bool start_function(Child& child, const std::function<void()>& body, const ChildOptions& options = {});

bool type_keys(Child& child, const std::string& bytes);
void close_input(Child& child);
bool send_signal(const Child& child, int signal);

// Waits for the child's end; past the budget the child is killed.
ChildEnd wait_for_end(Child& child, std::chrono::milliseconds budget = wait_budget);

// Waits until the process sleeps waiting for something to happen (input, a
// timer, the other end of a FIFO) rather than runs: where a program waits
// for the key or the signal a test has for it.
bool wait_until_sleeping(int pid, std::chrono::milliseconds budget = wait_budget);

// Waits until the process has run for more processor time than it had
// used when called: it got on with its work, however busy the machine.
// False, at once, when the process ends first.
bool wait_for_processor_time(int pid, std::chrono::milliseconds more,
                             std::chrono::milliseconds budget = wait_budget);

// Waits until the child has read everything typed so far.
bool wait_until_keys_read(const Child& child, std::chrono::milliseconds budget = wait_budget);

// Processes the test did not start itself (a program in a tmux pane, what
// that program started), known by their ids.
bool signal_process(int pid, int signal);
// Whether the process still runs (an ended one not yet reaped counts as gone).
bool process_runs(int pid);
// Waits until the process has ended.
bool wait_until_gone(int pid, std::chrono::milliseconds budget = wait_budget);
// Waits until the process is stopped (SIGSTOP, Ctrl-Z); false, at once,
// when it ends first.
bool wait_until_stopped(int pid, std::chrono::milliseconds budget = wait_budget);
// Waits until a signal sent to the process is no longer pending: it has been
// delivered, and a handler of the process has run or is running.
bool wait_until_delivered(int pid, int signal, std::chrono::milliseconds budget = wait_budget);
// The name of the program the process runs (its "comm"); empty when gone.
std::string process_name(int pid);
// The ids of the process's children; none when it has none or is gone.
std::vector<int> child_processes(int pid);

} // namespace testing_support
