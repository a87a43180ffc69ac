// run.cpp - program search along PATH, fork/exec with a wait, and workers
// (forked copies of this program whose output comes back through a pipe).
//
// The child reports a failed exec through a close-on-exec pipe, so "could
// not be started" (-1) is never confused with a program that ran and
// returned 127. The search follows DOS habits (.COM and .EXE tried, letter
// case ignored) because configurations written for DOS name "ZOK" or
// "ARJ.EXE"; the file that is finally run is an ordinary executable here.
//
// A child with a process group of its own is treated as a shell treats a
// job: it gets the terminal while it runs, a stop of its group stops this
// program too, and what this program is asked to end by goes to the whole
// group, so that nothing the child started outlives the run.
#include "platform/run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/name_case.h"
#include "platform/program_end.h"

namespace platform {

namespace {

bool is_executable_file(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return access(path.c_str(), X_OK) == 0;
}

// Tries name, name.COM and name.EXE in directory (empty: as given), each
// exactly and then ignoring case.
bool try_in(const std::string& directory, const std::string& name, std::string* path) {
    static const char* const suffixes[] = {"", ".COM", ".EXE"};
    std::string base = directory.empty() ? name : directory + "/" + name;
    for (const char* suffix : suffixes) {
        std::string candidate = base + suffix;
        if (is_executable_file(candidate)) {
            *path = candidate;
            return true;
        }
        char found[4096];
        if (resolve_name_ignoring_case(candidate.c_str(), found, sizeof found) &&
            is_executable_file(found)) {
            *path = found;
            return true;
        }
    }
    return false;
}

// A request to end that this program defers (platform/program_end.h) is
// passed on to the child, each kind once, so that the child ends and tidies
// up as this program is about to; the caller then sees the child's end and
// the request. A child with a group of its own gets it in its whole group,
// woken first should it be stopped. A watch that says stop sends SIGTERM the
// same way.
struct Forwarding {
    pid_t child;
    bool group;
    const ProgramWatch* watch = nullptr;
    // Which of ending_signals were passed on; the first is the terminate
    // request that a watch sends too.
    bool sent[ending_signal_count] = {};
    bool watch_stopped = false;
    void send(Signal sig) {
        if (group && kill(-child, SIGCONT) == 0) {
            kill(-child, signal_number(sig));
            return;
        }
        kill(child, signal_number(sig));
    }
    void check() {
        static_assert(ending_signals[0] == Signal::terminate, "sent[0] is the terminate request");
        for (int i = 0; i < ending_signal_count; ++i) {
            if (sent[i] || !deferred_signal_waits(ending_signals[i])) continue;
            sent[i] = true;
            send(ending_signals[i]);
        }
        if (!watch_stopped && !sent[0] && watch && watch->keep_going &&
            !watch->keep_going(watch->context)) {
            watch_stopped = true;
            send(Signal::terminate);
        }
    }
};

// Gives the terminal of standard input to a process group. A process that
// is not in the terminal's foreground group is stopped by SIGTTOU when it
// does that, unless it holds the signal back meanwhile.
void give_terminal(pid_t group) {
    sigset_t hold, before;
    sigemptyset(&hold);
    sigaddset(&hold, SIGTTOU);
    sigprocmask(SIG_BLOCK, &hold, &before);
    tcsetpgrp(0, group);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The child in a group of its own stopped (Ctrl-Z reached its group): this
// program stops too, with the terminal back, so that the shell sees its job
// stopped; continued, it hands the terminal to the child again and wakes it.
void stop_with_child(pid_t child) {
    give_terminal(getpgrp());
    raise(SIGTSTP);
    give_terminal(child);
    kill(-child, SIGCONT);
}

// The exit code of a process that ended with status: 128 + the signal's
// number when a signal ended it, -1 when it did not end.
int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// How long a wait sleeps between looks at a request to end: a signal that
// comes just before a wait begins is seen this late at most.
constexpr int look_interval_ms = 50;

// Reads what the child writes until it closes its end, keeping the last
// keep_bytes.
void collect_output(int fd, ProgramOutput* output, Forwarding* forwarding) {
    char buffer[4096];
    for (;;) {
        forwarding->check();
        struct pollfd ready = {fd, POLLIN, 0};
        int n = poll(&ready, 1, look_interval_ms);
        if (n == 0 || (n < 0 && errno == EINTR)) continue;
        if (n < 0) break;
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        program_output_add(output, buffer, size_t(got));
    }
}

} // namespace

bool find_program(const std::string& name, const ProgramSearch& search, std::string* path) {
    if (name.empty()) return false;
    if (name.find('/') != std::string::npos) return try_in(std::string(), name, path);
    if (!search.first_directory.empty() && search.first_directory[0] == '/' &&
        try_in(search.first_directory, name, path))
        return true;
    if (search.current_directory && try_in(".", name, path)) return true;
    const char* list = std::getenv("PATH");
    if (list == nullptr) return false;
    std::string entries = list;
    size_t start = 0;
    while (start <= entries.size()) {
        size_t end = entries.find(':', start);
        if (end == std::string::npos) end = entries.size();
        std::string directory = entries.substr(start, end - start);
        bool relative = directory.empty() || directory[0] != '/';
        if (directory.empty()) directory = ".";
        if ((!relative || search.relative_path_entries) && try_in(directory, name, path))
            return true;
        start = end + 1;
    }
    return false;
}

int run_program_words(const std::vector<std::string>& argv, const ProgramSearch& search,
                      ProgramOutput* output, const ProgramWatch* watch, ChildGroup group) {
    if (argv.empty()) return -1;
    std::string path;
    if (!find_program(argv[0], search, &path)) return -1;

    std::vector<char*> args;
    for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    int collected[2] = {-1, -1};
    int no_input = -1;
    if (output) {
        output->text.clear();
        output->cut = false;
        no_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (no_input < 0 || pipe2(collected, O_CLOEXEC) != 0) {
            if (no_input >= 0) close(no_input);
            close(report[0]);
            close(report[1]);
            return -1;
        }
    }
    const bool own_group = group == ChildGroup::own;
    // The terminal goes to the child only when this program has it.
    const bool hand_over = own_group && isatty(0) && tcgetpgrp(0) == getpgrp();
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        if (output) {
            close(no_input);
            close(collected[0]);
            close(collected[1]);
        }
        return -1;
    }
    if (child == 0) {
        if (own_group) {
            // Made here and by the parent, whichever runs first, so that the
            // group exists before the program runs and before a signal is
            // passed on to it.
            setpgid(0, 0);
            if (hand_over) give_terminal(getpid());
        }
        if (output) {
            // dup2 clears close-on-exec on the copies.
            if (dup2(no_input, 0) < 0 || dup2(collected[1], 1) < 0 || dup2(collected[1], 2) < 0)
                _exit(127);
        }
        execv(path.c_str(), args.data());
        int error = errno;
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    if (own_group) setpgid(child, child);
    if (hand_over) give_terminal(child);
    Forwarding forwarding{child, own_group, watch};
    if (output) {
        close(no_input);
        close(collected[1]);
        collect_output(collected[0], output, &forwarding);
        close(collected[0]);
    }
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);

    int status = 0;
    pid_t waited;
    int pause_ms = 1;
    for (;;) {
        forwarding.check();
        waited = waitpid(child, &status, WNOHANG | (hand_over ? WUNTRACED : 0));
        if (waited == child && WIFSTOPPED(status)) {
            stop_with_child(child);
            continue;
        }
        if (waited == child || (waited < 0 && errno != EINTR)) break;
        poll(nullptr, 0, pause_ms);
        if (pause_ms < look_interval_ms) pause_ms *= 2;
    }
    if (hand_over) give_terminal(getpgrp());
    if (got > 0 || waited < 0) return -1; // exec failed: the program never ran
    return exit_code_of(status);
}

bool workers_available() { return true; }

bool start_worker(int (*work)(void* context), void* context, Worker* out) {
    *out = Worker{};
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return false;
    }
    if (child == 0) {
        close(pipe_ends[0]);
        if (dup2(pipe_ends[1], 1) < 0 || dup2(pipe_ends[1], 2) < 0) _exit(127);
        close(pipe_ends[1]);
        int code = work(context);
        _exit(code & 0xFF);
    }
    close(pipe_ends[1]);
    out->process = child;
    out->output = pipe_ends[0];
    return true;
}

void watch_workers(Worker* const* workers, size_t count, int wait_ms) {
    std::vector<struct pollfd> ready;
    std::vector<Worker*> owners;
    for (size_t i = 0; i < count; ++i) {
        if (workers[i]->ended || workers[i]->output < 0) continue;
        ready.push_back({workers[i]->output, POLLIN, 0});
        owners.push_back(workers[i]);
    }
    if (ready.empty()) {
        poll(nullptr, 0, wait_ms);
        return;
    }
    int n = poll(ready.data(), ready.size(), wait_ms);
    if (n <= 0) return; // nothing came, or a signal: the caller looks
    for (size_t i = 0; i < ready.size(); ++i) {
        if (ready[i].revents == 0) continue;
        Worker* w = owners[i];
        char buffer[4096];
        ssize_t got = read(w->output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got > 0) {
            w->text.append(buffer, size_t(got));
            continue;
        }
        // Closed: every process that could write there has ended.
        close(w->output);
        w->output = -1;
        int status = 0;
        pid_t waited;
        do {
            waited = waitpid(w->process, &status, 0);
        } while (waited < 0 && errno == EINTR);
        w->ended = true;
        w->exit_code = waited < 0 ? -1 : exit_code_of(status);
    }
}

void signal_worker(const Worker& worker, Signal sig) {
    if (worker.ended || worker.process <= 0 || sig == Signal::none) return;
    kill(worker.process, signal_number(sig));
}

} // namespace platform
