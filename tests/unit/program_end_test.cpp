// program_end_test.cpp - the end of a program: end steps run once, newest
// first, and registered files go, on every way a program can end; a
// deferred signal is only noted; a fatal end with the text screen open
// leaves the terminal as it was (on a pseudo-terminal).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/streams.h"
#include "tests/support/terminal.h"

namespace {

// Where the children's end steps report: a pipe, one letter per step run.
int report_fd = -1;

void step_a() { testing_support::write_all(report_fd, "a"); }
void step_b() { testing_support::write_all(report_fd, "b"); }

bool exists(const std::string& path) { return testing_support::file_exists(path); }

struct Ending {
    const char* what;
    void (*end)();   // ends the child
    int exit_code;   // expected, or -1
    int signal;      // expected killing signal, or 0
};

struct ChildResult {
    testing_support::ChildEnd end;
    std::string report;
};

// Runs body in a child whose standard input is empty and whose end steps
// write to a pipe; returns how it ended and what the steps wrote.
ChildResult run_child(void (*body)(const std::string& dir), const std::string& dir) {
    ChildResult result;
    testing_support::Pipe report;
    if (!testing_support::open_pipe(report)) return result;
    testing_support::Child child;
    bool started = testing_support::start_function(child, [&] {
        testing_support::close_end(report.read_end);
        report_fd = report.write_end;
        body(dir);
        std::_Exit(99);
    });
    testing_support::close_end(report.write_end);
    if (!started) return result;
    result.report = testing_support::read_to_end(report.read_end);
    result.end = testing_support::wait_for_end(child);
    return result;
}

// Killed by sig, or when sig is 0, exited with exit_code.
void expect_status(const testing_support::ChildEnd& end, int exit_code, int sig) {
    if (sig != 0) {
        EXPECT_TRUE(testing_support::killed_by(end, sig)) << end;
    } else {
        EXPECT_TRUE(testing_support::exited_with(end, exit_code)) << end;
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
    testing_support::write_file(doomed, "");
    testing_support::write_file(kept, "");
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
        expect_status(r.end, e.exit_code, e.signal);
        EXPECT_EQ(r.report, "ba");  // newest first, each once
        EXPECT_FALSE(exists(dir.path + "/doomed"));
        EXPECT_TRUE(exists(dir.path + "/kept"));
    }
}

TEST(ProgramEnd, ARemovedStepDoesNotRunAndAnIgnoredSignalStaysIgnored) {
    testing_support::TempDir dir;
    ChildResult r = run_child(
        [](const std::string&) {
            std::signal(SIGHUP, SIG_IGN);
            platform::add_end_step({step_a, nullptr});
            platform::add_end_step({step_b, nullptr});
            platform::remove_end_step(step_a);
            raise(SIGHUP);  // ignored: nothing happens
            platform::end_program(0);
        },
        dir.path);
    expect_status(r.end, 0, 0);
    EXPECT_EQ(r.report, "b");
}

// A signal that comes while the ending signals are held does its work at
// the last release: the end then finds what was registered meanwhile.
TEST(ProgramEnd, AHeldSignalEndsTheProgramAtTheLastRelease) {
    testing_support::TempDir dir;
    ChildResult r = run_child(
        [](const std::string& folder) {
            platform::add_end_step({step_a, nullptr});
            platform::hold_ending_signals();
            raise(SIGTERM);
            const std::string made = folder + "/made";
            testing_support::write_file(made, "");
            platform::remove_at_end(made.c_str());
            testing_support::write_all(report_fd, "h");
            platform::hold_ending_signals();
            platform::release_ending_signals();  // still held
            testing_support::write_all(report_fd, "n");
            platform::release_ending_signals();
            std::_Exit(10);
        },
        dir.path);
    expect_status(r.end, -1, SIGTERM);
    EXPECT_EQ(r.report, "hna");
    EXPECT_FALSE(exists(dir.path + "/made"));
}

TEST(ProgramEnd, ADeferredSignalIsOnlyNoted) {
    testing_support::TempDir dir;
    ChildResult r = run_child(
        [](const std::string&) {
            platform::set_signal_policy(platform::Signal::interrupt, platform::SignalPolicy::defer);
            platform::add_end_step({step_a, nullptr});
            if (platform::take_deferred_signal() != platform::Signal::none) std::_Exit(10);
            raise(SIGINT);
            raise(SIGINT);  // noted once
            if (platform::take_deferred_signal() != platform::Signal::interrupt) std::_Exit(11);
            if (platform::take_deferred_signal() != platform::Signal::none) std::_Exit(12);
            // The program decides to end the way the signal asked.
            platform::end_program(128 + SIGINT);
        },
        dir.path);
    expect_status(r.end, 128 + SIGINT, 0);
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

platform::Screen screen;

// Opens the screen, draws in colour with the cursor hidden, then waits for
// a key with the terminal raw; the case ends it from inside or outside.
[[noreturn]] void draw_then_wait(bool fatal_inside) {
    if (!platform::screen_open_terminal(screen)) std::_Exit(2);
    platform::screen_put_char(screen, 'A', 0x1C);
    platform::screen_set_cursor_shape(screen, platform::CursorShape::hidden);
    platform::screen_flush(screen);
    if (fatal_inside) platform::end_program(1);  // a fatal message's exit
    platform::console_key(false);
    std::_Exit(3);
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
        testing_support::Terminal t;
        testing_support::TerminalOptions options;
        options.rows = 25;
        options.columns = 80;
        // A terminal that answers where its cursor is (typed ahead, as the
        // screen waits for the answer only briefly).
        options.env = {"LANG=C.UTF-8", "TERM=xterm"};
        options.typed_ahead = "\x1b[1;1R";
        ASSERT_TRUE(testing_support::start_function_on_terminal(
            t,
            [&] {
                testing_support::unset_env("NO_COLOR");
                draw_then_wait(c.fatal_inside);
            },
            options));
        if (c.signal != 0) {
            // Drawn, and reading a key with the terminal raw.
            ASSERT_TRUE(testing_support::wait_for_output(t, "\x1b[?25l")) << t.output;
            ASSERT_TRUE(testing_support::wait_for_raw_mode(t));
            testing_support::send_signal(t.child, c.signal);
        }
        testing_support::ChildEnd end = testing_support::finish_terminal(t);
        const std::string& out = t.output;
        testing_support::TerminalModes after = testing_support::terminal_modes(t.master);
        ASSERT_TRUE(after.valid);
        expect_status(end, c.exit_code, c.signal);
        // As they were before the child could change them.
        EXPECT_TRUE(testing_support::same_modes(t.initial, after));
        // Colours and the cursor come back after the drawing hid it.
        size_t hidden = out.find("\x1b[?25l");
        ASSERT_NE(hidden, std::string::npos) << out;
        EXPECT_NE(out.find("\x1b[0m\x1b[?25h\x1b[0 q", hidden), std::string::npos) << out;
    }
}
