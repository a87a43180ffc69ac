// process.cpp - fork/exec runner with pipes for the end-to-end tests.
#include "tests/support/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Starts a child with its standard streams on pipes, feeds its input and collects both outputs in
// one poll loop, then reaps it and turns its wait status into an exit code. Draining both outputs
// together keeps a child that fills one pipe from stalling while the parent waits on the other.
// The wait comes last, after both outputs reach end of file.
extern char** environ;

namespace testing_support {

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        throw std::runtime_error("pipe failed");

    // An extra entry replaces an inherited one of the same name (a program
    // reads the first it finds).
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // The name keeps its '=', so an extra A=1 replaces A=2 but leaves AB=2 alone.
        std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& extra : options.env) replaced = replaced || extra.compare(0, name.size(), name) == 0;
        if (!replaced) env_strings.push_back(entry);
    }
    for (const auto& e : options.env) env_strings.push_back(e);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must also drop its copy of in_pipe[1], or its own standard input would never
        // reach end of file.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        // 126 reports a failed chdir and 127 a failed execve. _exit skips the stdio buffers copied
        // from the parent, which would otherwise be flushed twice.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        std::vector<char*> args, envs;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env_strings) envs.push_back(const_cast<char*>(e.c_str()));
        envs.push_back(nullptr);
        // execve does not search PATH, and a relative program path is resolved after the chdir
        // above.
        execve(args[0], args.data(), envs.data());
        _exit(127);
    }
    close(in_pipe[0]);
    // While the parent held a write end, reading that output would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Writing to a child that has stopped reading then fails with EPIPE instead of killing the
    // test process.
    signal(SIGPIPE, SIG_IGN);

    RunResult result;
    size_t input_done = 0;
    int in_fd = in_pipe[1];
    if (options.input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    time_t deadline = time(nullptr) + options.timeout_seconds;
    bool killed = false;
    while (out_open || err_open) {
        pollfd fds[3];
        int n = 0;
        int out_index = -1, err_index = -1, in_index = -1;
        if (out_open) { fds[n] = {out_pipe[0], POLLIN, 0}; out_index = n++; }
        if (err_open) { fds[n] = {err_pipe[0], POLLIN, 0}; err_index = n++; }
        if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; in_index = n++; }
        // The 200 ms limit lets the deadline be checked even while the child is silent.
        int ready = poll(fds, nfds_t(n), 200);
        if (time(nullptr) > deadline && !killed) {
            // The loop goes on after the kill, so output already in the pipes is kept; the exit
            // code becomes 128 + 9 = 137.
            kill(pid, SIGKILL);
            killed = true;
        }
        if (ready <= 0) continue;
        char buffer[65536];
        // Any event leads to a read: a closed pipe may report only POLLHUP, and the read returning
        // 0 is what ends the stream.
        if (out_index >= 0 && fds[out_index].revents) {
            ssize_t got = read(out_pipe[0], buffer, sizeof buffer);
            if (got > 0) result.out.append(buffer, size_t(got));
            else out_open = false;
        }
        if (err_index >= 0 && fds[err_index].revents) {
            ssize_t got = read(err_pipe[0], buffer, sizeof buffer);
            if (got > 0) result.err.append(buffer, size_t(got));
            else err_open = false;
        }
        if (in_index >= 0 && fds[in_index].revents) {
            ssize_t put = write(in_fd, options.input.data() + input_done,
                                options.input.size() - input_done);
            if (put > 0) input_done += size_t(put);
            if (put < 0 || input_done == options.input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    // Reached when the child closes both outputs with input left over. Closing before waitpid lets
    // a child still reading see end of file.
    if (in_fd >= 0) close(in_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
    return result;
}

} // namespace testing_support
