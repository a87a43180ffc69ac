// process.cpp - fork/exec runners with pipes for the tests; the only place
// besides the other support files where the tests meet the system's calls.
#include "tests/support/process.h"
#include "tests/support/streams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

// Runs programs and functions as child processes and watches processes from outside. run_program
// does a whole run in one call, feeding the input and collecting both outputs until they close.
// start_program and start_function share start, which forks and leaves the process id and the
// parent's pipe ends in a Child; typing, signals and waits then work on that Child until
// wait_for_end or its destructor reaps the process. The waits that take a bare process id read
// /proc, so they also serve processes the test did not start itself.
extern char** environ;

namespace testing_support {

namespace {

// Splits a waitpid status into its two cases: an exit with 3 sets exit_code to 3 and leaves signal
// alone, a death by SIGKILL sets signal to 9 and leaves exit_code alone.
ChildEnd end_of(int status) {
    ChildEnd end;
    end.ended = true;
    if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

// In the child: the start a program normally has. A test run started in
// the background inherits ignored SIGINT and SIGQUIT.
void prepare_child(const ChildOptions& options, int input, int output) {
    // An ignored signal stays ignored across exec, so the defaults have to be back before the
    // program starts.
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) signal(sig, SIG_DFL);
    if (options.terminal >= 0) {
        // login_tty starts a new session with this terminal as its controlling one and puts it on
        // descriptors 0, 1 and 2, so the pipes and quiet have no effect in this branch.
        if (login_tty(options.terminal) != 0) _exit(126);
    } else {
        int null = open("/dev/null", O_RDWR);
        dup2(input >= 0 ? input : null, 0);
        if (options.quiet) {
            dup2(null, 1);
            dup2(null, 2);
        }
        // Comes after the quiet step, so the pipe wins for standard output: with both asked for,
        // only standard error still goes to /dev/null.
        if (output >= 0) dup2(output, 1);
        // When the test itself runs with a standard descriptor closed, open may return 0, 1 or 2,
        // and closing that would take away a stream just set up.
        if (null > 2) close(null);
    }
    for (const std::string& e : options.env) {
        size_t eq = e.find('=');
        // Splits at the first '=', so "A=b=c" sets A to "b=c"; an entry without '=' is skipped.
        if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
    }
    // The folder changes before exec, so a relative program path is looked up from cwd. Exit code
    // 126 marks a failed setup, 127 a failed exec.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
}

// Returns only in the parent; the child runs in_child and leaves through _exit. A Child that still
// holds a process is refused, since overwriting its pid would leave that process with nobody to
// reap it.
bool start(Child& child, const std::function<void()>& in_child, const ChildOptions& options) {
    if (child.pid > 0) return false;
    int keys[2] = {-1, -1};
    int output[2] = {-1, -1};
    // Close-on-exec drops the original pipe descriptors at exec, while the copies made by dup2
    // stay open. A program that kept the writing end of its own input would never see that input
    // end.
    if (options.keys_on_pipe && pipe2(keys, O_CLOEXEC) != 0) return false;
    if (options.output_unread && pipe2(output, O_CLOEXEC) != 0) {
        close_end(keys[0]);
        close_end(keys[1]);
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        for (int* fd : {&keys[0], &keys[1], &output[0], &output[1]}) close_end(*fd);
        return false;
    }
    if (pid == 0) {
        prepare_child(options, keys[0], output[1]);
        in_child();
        // _exit rather than exit, so the child neither runs the test program's exit handlers nor
        // writes out stdio buffers copied from the parent.
        _exit(0);
    }
    close_end(keys[0]);
    close_end(output[1]);
    child.pid = pid;
    child.input = keys[1];
    child.output = output[0];
    return true;
}

} // namespace

// Blocks until the program has ended and gives back its exit code with everything it wrote.
// argv[0] must be a path, since execve does not search PATH.
RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
        pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    // An extra entry replaces an inherited one of the same name (a program
    // reads the first it finds).
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // The name keeps its '=', so that an extra "PATHS=x" does not replace an inherited
        // "PATH=/bin": the comparison is with "PATH=", not "PATH".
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
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        if (options.file_size_limit > 0) {
            // A write past the limit then fails with an error, rather than
            // ending the program with SIGXFSZ.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = rlim_t(options.file_size_limit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        std::vector<char*> args, envs;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env_strings) envs.push_back(const_cast<char*>(e.c_str()));
        envs.push_back(nullptr);
        execve(args[0], args.data(), envs.data());
        _exit(127);
    }
    // The parent has to give up its copies of the writing ends, or the reads below would never see
    // end of file and the loop would not finish.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // A program may exit without reading all its input; the write below then fails with an error
    // instead of ending the test process.
    signal(SIGPIPE, SIG_IGN);

    RunResult result;
    size_t input_done = 0;
    int in_fd = in_pipe[1];
    // With no input the pipe closes at once, so a program that reads standard input gets end of
    // file rather than waiting.
    if (options.input.empty()) close_end(in_fd);
    bool out_open = true, err_open = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    bool killed = false;
    // Runs until both outputs reach end of file, not until the child exits, so output still in the
    // pipes after its death is collected too.
    while (out_open || err_open) {
        pollfd fds[3];
        int n = 0;
        int out_index = -1, err_index = -1, in_index = -1;
        if (out_open) { fds[n] = {out_pipe[0], POLLIN, 0}; out_index = n++; }
        if (err_open) { fds[n] = {err_pipe[0], POLLIN, 0}; err_index = n++; }
        if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; in_index = n++; }
        // The 200 ms limit brings the loop round to the deadline check even when the program is
        // silent.
        int ready = poll(fds, nfds_t(n), 200);
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
        }
        if (ready <= 0) continue;
        char buffer[65536];
        // Tests for any event, not just POLLIN: a closed pipe may report only a hang-up, and the
        // read that returns 0 is what ends this stream.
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
            // Closing after the last byte tells the program its input is complete; a failed write,
            // as when it has closed its standard input, ends the feeding too.
            if (put < 0 || input_done == options.input.size()) close_end(in_fd);
        }
    }
    close_end(in_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal is folded into the exit code the way shells do it: a run killed at the
    // deadline by SIGKILL gives 128 + 9 = 137.
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
    return result;
}

void set_env(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
}

void unset_env(const std::string& name) { unsetenv(name.c_str()); }

// Records the old state before each change, with was_set telling an unset variable from an empty
// one. A null value removes the variable.
void ScopedEnvironment::set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    saved.push_back({name, old ? old : "", old != nullptr});
    if (value) set_env(name, value);
    else unset_env(name);
}

void ScopedEnvironment::restore() {
    // Undoes the newest change first. If a variable went from 1 to 2 to 3, the saved values are 1
    // and 2, and only the backward order ends at 1.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        if (it->was_set) set_env(it->name, it->value);
        else unset_env(it->name);
    }
    saved.clear();
}

void reload_time_zone() { tzset(); }

int process_id() { return int(getpid()); }

bool running_as_root() { return geteuid() == 0; }

// Keeps the lowest-numbered processors of those already allowed: from 2, 3 and 5 with count 2 it
// keeps 2 and 3. With count 4 only three are found, so it returns false and changes nothing.
bool keep_to_processors(int count) {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        CPU_SET(cpu, &kept);
        ++taken;
    }
    return CPU_COUNT(&kept) == count && sched_setaffinity(0, sizeof kept, &kept) == 0;
}

bool exited_with(const ChildEnd& end, int exit_code) {
    return end.ended && end.signal == 0 && end.exit_code == exit_code;
}

bool killed_by(const ChildEnd& end, int signal) { return end.ended && end.signal == signal; }

std::ostream& operator<<(std::ostream& out, const ChildEnd& end) {
    if (!end.ended) return out << "(the child did not end in time)";
    if (end.signal != 0) return out << "(ended by signal " << end.signal << ")";
    return out << "(exit code " << end.exit_code << ")";
}

// SIGKILL cannot be caught or ignored, so the wait that reaps the child does not depend on its
// cooperation. After wait_for_end pid is -1 and only the pipe ends remain to be closed.
Child::~Child() {
    close_end(input);
    close_end(output);
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// execv takes the environment as prepare_child left it, and like execve does not search PATH.
bool start_program(Child& child, const std::vector<std::string>& argv, const ChildOptions& options) {
    if (argv.empty()) return false;
    return start(child,
                 [&argv] {
                     std::vector<char*> args;
                     for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
                     args.push_back(nullptr);
                     execv(args[0], args.data());
                     _exit(127);
                 },
                 options);
}

bool start_function(Child& child, const std::function<void()>& body, const ChildOptions& options) {
    return start(child, body, options);
}

bool type_keys(Child& child, const std::string& bytes) {
    return child.input >= 0 && write_all(child.input, bytes);
}

void close_input(Child& child) { close_end(child.input); }

bool send_signal(const Child& child, int signal) {
    return child.pid > 0 && kill(child.pid, signal) == 0;
}

// Ends the child's life either way: one that outlasts the budget is killed and reaped, and the
// ChildEnd then comes back without ended having been set here.
ChildEnd wait_for_end(Child& child, std::chrono::milliseconds budget) {
    ChildEnd end;
    if (child.pid <= 0) return end;
    int status = 0;
    bool reaped = wait_until(
        [&] {
            // With WNOHANG waitpid returns 0 while the child still runs, which keeps the wait
            // going.
            pid_t got = waitpid(child.pid, &status, WNOHANG);
            return got == child.pid || (got < 0 && errno != EINTR);
        },
        budget);
    if (reaped) {
        end = end_of(status);
    } else {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
    }
    // The system may give a reaped id to another process, so it is forgotten here; send_signal
    // then returns false and the destructor has nothing to kill.
    child.pid = -1;
    return end;
}

namespace {

// The fields of /proc/PID/stat behind the program's name, from the state
// on; none when it cannot be read. The name in parentheses may hold any
// bytes, so the fields start behind the last ')'.
std::vector<std::string> stat_fields(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    size_t at = stat.rfind(')');
    if (at == std::string::npos) return fields;
    std::istringstream rest(stat.substr(at + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// R running, S sleeping, D in disk wait, Z ended, ...; '?' when unknown.
char process_state(int pid) {
    std::vector<std::string> fields = stat_fields(pid);
    return fields.empty() || fields[0].empty() ? '?' : fields[0][0];
}

// User and system time so far in clock ticks; -1 when unknown.
long long processor_ticks(int pid) {
    std::vector<std::string> fields = stat_fields(pid);
    // The list starts at the state, the third field of the file, so user and system time, the 14th
    // and 15th, are at 11 and 12, and at least 13 entries are needed.
    if (fields.size() < 13) return -1;
    return std::strtoll(fields[11].c_str(), nullptr, 10) + std::strtoll(fields[12].c_str(), nullptr, 10);
}

} // namespace

bool wait_until_sleeping(int pid, std::chrono::milliseconds budget) {
    return pid > 0 && wait_until([pid] { return process_state(pid) == 'S'; }, budget);
}

bool wait_for_processor_time(int pid, std::chrono::milliseconds more,
                             std::chrono::milliseconds budget) {
    const long long start = processor_ticks(pid);
    if (start < 0) return false;
    // Converts milliseconds to clock ticks: at 100 ticks a second, 250 ms is 25 ticks. 5 ms would
    // round down to 0 and be met at once, so at least one tick is asked for.
    long long needed = (long long)more.count() * sysconf(_SC_CLK_TCK) / 1000;
    if (needed < 1) needed = 1;
    bool gone = false;
    bool done = wait_until(
        [&] {
            long long now = processor_ticks(pid);
            // An ended process that is not yet reaped still has readable times, so process_runs is
            // asked as well; gone then turns the finished wait into false.
            gone = now < 0 || !process_runs(pid);
            return gone || now - start >= needed;
        },
        budget);
    return done && !gone;
}

bool signal_process(int pid, int signal) { return pid > 0 && kill(pid, signal) == 0; }

// Signal 0 only checks that the process exists and may be signalled, and that succeeds for a
// zombie too, so the state decides. '?' covers a process that vanishes between the two steps.
bool process_runs(int pid) {
    if (pid <= 0 || kill(pid, 0) != 0) return false;
    char state = process_state(pid);
    return state != 'Z' && state != 'X' && state != '?';
}

// A zombie counts as gone, so this does not depend on the parent having reaped the process.
bool wait_until_gone(int pid, std::chrono::milliseconds budget) {
    return wait_until([pid] { return !process_runs(pid); }, budget);
}

// The wait also finishes when the process is gone, rather than using up the budget; stopped tells
// the two outcomes apart.
bool wait_until_stopped(int pid, std::chrono::milliseconds budget) {
    bool stopped = false;
    bool done = pid > 0 && wait_until(
                               [&] {
                                   char state = process_state(pid);
                                   stopped = state == 'T' || state == 't';
                                   return stopped || !process_runs(pid);
                               },
                               budget);
    return done && stopped;
}

bool wait_until_delivered(int pid, int signal, std::chrono::milliseconds budget) {
    // Signal n is bit n - 1 of the mask: SIGTERM, 15, is 1 << 14 = 0x4000. signal must be at least
    // 1.
    const unsigned long long bit = 1ull << (signal - 1);
    return wait_until(
        [&] {
            std::ifstream in("/proc/" + std::to_string(pid) + "/status");
            bool pending = false, read = false;
            for (std::string line; std::getline(in, line);) {
                // A signal may be pending for the thread or for the whole process, so both masks
                // have to be free of it. Each label is 7 characters long, and the hexadecimal mask
                // follows it.
                if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
                read = true;
                pending = pending || (std::strtoull(line.c_str() + 7, nullptr, 16) & bit) != 0;
            }
            // Without read, a process whose status file cannot be opened would look as if the
            // signal had been delivered.
            return read && !pending;
        },
        budget);
}

// The kernel's short name for the process, which it cuts to 15 characters; empty when the process
// is gone.
std::string process_name(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Reads the entry of the main thread, so the ids are those of children which that thread started;
// empty when the file cannot be read.
std::vector<int> child_processes(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<int> ids;
    for (int id; in >> id;) ids.push_back(id);
    return ids;
}

// Linux answers FIONREAD on the writing end of a pipe too, so the parent can ask how much is
// unread. Zero means the child has taken the bytes, not that it has acted on them.
bool wait_until_keys_read(const Child& child, std::chrono::milliseconds budget) {
    if (child.input < 0) return false;
    return wait_until(
        [&child] {
            int unread = 0;
            return ioctl(child.input, FIONREAD, &unread) == 0 && unread == 0;
        },
        budget);
}

} // namespace testing_support
