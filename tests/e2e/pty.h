// pty.h - runs a program with a pseudo-terminal as its standard input,
// output and error, the way it runs in a terminal window, and returns all
// the terminal received.
#pragma once

#include <csignal>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/process.h"

namespace pty_test {

// answer, when given, sees the output so far after every read and returns
// the keys to type then (empty: none).
inline testing_support::RunResult run_on_terminal(
    const std::vector<std::string>& argv, const std::string& cwd,
    const std::function<std::string(const std::string& output)>& answer = {}) {
    testing_support::RunResult result;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // A terminal window's terminal, whatever the tests run under.
        setenv("TERM", "xterm", 1);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    for (int waited = 0; waited < 20000; waited += 5) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 5) > 0) {
            char buffer[4096];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;  // the program is gone
            result.out.append(buffer, size_t(n));
        }
        if (answer) {
            std::string keys = answer(result.out);
            if (!keys.empty() && write(master, keys.data(), keys.size()) < 0) break;
        }
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(master);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace pty_test
