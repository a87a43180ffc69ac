// program_end_test.cpp - the end of a program: end steps run once, newest
// first, and registered files go, on every way a program can end; a
// deferred signal is only noted; a fatal end with the text screen open
// leaves the terminal as it was (on a pseudo-terminal).
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "tests/support/files.h"

namespace {

// Where the children's end steps report: a pipe, one letter per step run.
int report_fd = -1;

void step_a() {
    ssize_t n = write(report_fd, "a", 1);
    (void)n;
}
void step_b() {
    ssize_t n = write(report_fd, "b", 1);
    (void)n;
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

struct Ending {
    const char* what;
    void (*end)();   // ends the child
    int exit_code;   // expected, or -1
    int signal;      // expected killing signal, or 0
};

struct ChildResult {
    int status = -1;
    std::string report;
};

// Runs body in a child whose standard input is empty and whose end steps
// write to a pipe; returns the wait status and what the steps wrote.
ChildResult run_child(void (*body)(const std::string& dir), const std::string& dir) {
    int fds[2];
    ChildResult result;
    if (pipe(fds) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) signal(sig, SIG_DFL);
        close(fds[0]);
        report_fd = fds[1];
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        body(dir);
        _exit(99);
    }
    close(fds[1]);
    char buffer[64];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.report.append(buffer, size_t(n));
    close(fds[0]);
    waitpid(pid, &result.status, 0);
    return result;
}

void expect_status(const ChildResult& r, int exit_code, int sig) {
    if (sig != 0) {
        EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == sig) << r.status;
    } else {
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == exit_code) << r.status;
    }
}

const Ending* current_ending = nullptr;

// Registers two steps and two files, keeps one file, then ends the way the
// case says.
void register_and_end(const std::string& dir) {
    platform::add_end_step({step_a, nullptr});
    platform::add_end_step({step_b, nullptr});
    platform::add_end_step({step_a, nullptr});  // known already: not doubled
    std::string doomed = dir + "/doomed", kept = dir + "/kept";
    close(open(doomed.c_str(), O_WRONLY | O_CREAT, 0644));
    close(open(kept.c_str(), O_WRONLY | O_CREAT, 0644));
    platform::remove_at_end(doomed.c_str());
    platform::keep_at_end(platform::remove_at_end(kept.c_str()));
    current_ending->end();
}

} // namespace

TEST(ProgramEnd, EveryWayOfEndingRunsTheStepsOnceAndRemovesTheFiles) {
    const Ending endings[] = {
        {"end_program", [] { platform::end_program(3); }, 3, 0},
        {"exit", [] { std::exit(4); }, 4, 0},
        {"the end run twice", [] { platform::run_end_steps(); platform::end_program(5); }, 5, 0},
        {"SIGTERM", [] { raise(SIGTERM); }, -1, SIGTERM},
        {"SIGHUP", [] { raise(SIGHUP); }, -1, SIGHUP},
        {"SIGQUIT", [] { raise(SIGQUIT); }, -1, SIGQUIT},
        {"SIGINT", [] { raise(SIGINT); }, -1, SIGINT},
        {"Ctrl-C read as a key", [] { platform::end_program_by_signal(platform::Signal::interrupt); }, -1, SIGINT},
        {"SIGTERM with exit code policy",
         [] {
             platform::set_signal_policy(platform::Signal::terminate, platform::SignalPolicy::end_with_code);
             raise(SIGTERM);
         },
         128 + SIGTERM, 0},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        testing_support::TempDir dir;
        current_ending = &e;
        ChildResult r = run_child(register_and_end, dir.path);
        expect_status(r, e.exit_code, e.signal);
        EXPECT_EQ(r.report, "ba");  // newest first, each once
        EXPECT_FALSE(exists(dir.path + "/doomed"));
        EXPECT_TRUE(exists(dir.path + "/kept"));
    }
}

TEST(ProgramEnd, ARemovedStepDoesNotRunAndAnIgnoredSignalStaysIgnored) {
    testing_support::TempDir dir;
    ChildResult r = run_child(
        [](const std::string&) {
            signal(SIGHUP, SIG_IGN);
            platform::add_end_step({step_a, nullptr});
            platform::add_end_step({step_b, nullptr});
            platform::remove_end_step(step_a);
            raise(SIGHUP);  // ignored: nothing happens
            platform::end_program(0);
        },
        dir.path);
    expect_status(r, 0, 0);
    EXPECT_EQ(r.report, "b");
}

TEST(ProgramEnd, ADeferredSignalIsOnlyNoted) {
    testing_support::TempDir dir;
    ChildResult r = run_child(
        [](const std::string&) {
            platform::set_signal_policy(platform::Signal::interrupt, platform::SignalPolicy::defer);
            platform::add_end_step({step_a, nullptr});
            if (platform::take_deferred_signal() != platform::Signal::none) _exit(10);
            raise(SIGINT);
            raise(SIGINT);  // noted once
            if (platform::take_deferred_signal() != platform::Signal::interrupt) _exit(11);
            if (platform::take_deferred_signal() != platform::Signal::none) _exit(12);
            // The program decides to end the way the signal asked.
            platform::end_program(128 + SIGINT);
        },
        dir.path);
    expect_status(r, 128 + SIGINT, 0);
    EXPECT_EQ(r.report, "a");
}

TEST(ProgramEnd, SignalsByNameGiveTheSystemsNamesAndExitCodes) {
    // The exit codes are those a shell reports for a program the signal
    // ended: 128 + the signal's number, which is the same on every system
    // that numbers signals.
    struct Case {
        platform::Signal sig;
        const char* name;
        int exit_code;
    } cases[] = {
        {platform::Signal::hang_up, "SIGHUP", 129},
        {platform::Signal::interrupt, "SIGINT", 130},
        {platform::Signal::quit, "SIGQUIT", 131},
        {platform::Signal::terminate, "SIGTERM", 143},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(platform::signal_name(c.sig), c.name);
        EXPECT_EQ(platform::signal_exit_code(c.sig), c.exit_code) << c.name;
    }
    EXPECT_STREQ(platform::signal_name(platform::Signal::none), "");
}

// ---- the terminal ----------------------------------------------------------

namespace {

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

platform::Screen screen;

// Opens the screen, draws in colour with the cursor hidden, then waits for
// a key with the terminal raw; the case ends it from inside or outside.
[[noreturn]] void draw_then_wait(bool fatal_inside) {
    if (!platform::screen_open_terminal(screen)) _exit(2);
    platform::screen_put_char(screen, 'A', 0x1C);
    platform::screen_set_cursor_shape(screen, platform::CursorShape::hidden);
    platform::screen_flush(screen);
    if (fatal_inside) platform::end_program(1);  // a fatal message's exit
    platform::console_key(false);
    _exit(3);
}

} // namespace

TEST(ProgramEnd, AFatalEndWithTheScreenOpenRestoresTheTerminal) {
    struct Case {
        const char* what;
        bool fatal_inside;
        int signal;  // sent from outside while a key is read
        int exit_code;
    };
    const Case cases[] = {
        {"fatal exit", true, 0, 1},
        {"SIGTERM during a key read", false, SIGTERM, -1},
        {"SIGHUP during a key read", false, SIGHUP, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct winsize size = {};
        size.ws_row = 25;
        size.ws_col = 80;
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        // Taken before the child can change anything.
        termios before;
        ASSERT_EQ(tcgetattr(master, &before), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(master);
            if (login_tty(slave) != 0) _exit(4);
            for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) signal(sig, SIG_DFL);
            setenv("LANG", "C.UTF-8", 1);
            unsetenv("NO_COLOR");
            draw_then_wait(c.fatal_inside);
        }
        close(slave);
        std::string out;
        bool answered = false, signalled = false;
        int status = -1;
        for (int waited = 0; waited < 5000; waited += 2) {
            struct pollfd p = {master, POLLIN, 0};
            char buffer[512];
            if (poll(&p, 1, 2) > 0) {
                ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) out.append(buffer, size_t(n));
            }
            if (!answered && out.find("\x1b[6n") != std::string::npos) {
                ssize_t w = write(master, "\x1b[1;1R", 6);
                (void)w;
                answered = true;
            }
            termios now;
            if (c.signal != 0 && !signalled && tcgetattr(master, &now) == 0 &&
                (now.c_lflag & ICANON) == 0 && out.find("\x1b[?25l") != std::string::npos) {
                kill(pid, c.signal);
                signalled = true;
            }
            if (waitpid(pid, &status, WNOHANG) == pid) break;
        }
        char buffer[512];
        struct pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, 20) > 0) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, size_t(n));
        }
        termios after;
        ASSERT_EQ(tcgetattr(master, &after), 0);
        close(master);
        if (c.signal != 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_code) << status;
        }
        EXPECT_TRUE(same_settings(before, after));
        // Colours and the cursor come back after the drawing hid it.
        size_t hidden = out.find("\x1b[?25l");
        ASSERT_NE(hidden, std::string::npos) << out;
        EXPECT_NE(out.find("\x1b[0m\x1b[?25h\x1b[0 q", hidden), std::string::npos) << out;
    }
}
