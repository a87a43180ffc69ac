// process.h - runs a built program the way a user would: arguments, bytes on
// standard input, a working directory; returns exit code and both outputs.
#pragma once

#include <string>
#include <vector>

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
};

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

} // namespace testing_support
