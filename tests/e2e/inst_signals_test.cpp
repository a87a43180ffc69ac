// inst_signals_test.cpp - an installer stopped the ways a person or the
// system stops a program: the terminal's signal keys (Ctrl-C as Ctrl-Break,
// Ctrl-\ to quit), signals from outside while a child program runs, and
// signals while an open of a volume waits for a medium that does not
// answer. Each run looks at what is left: the exit code, the file being
// written, the terminal's settings and the processes the run started.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/inst_fixture.h"
#include "tests/e2e/inst_pane.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

using namespace inst_test;
using testing_support::file_exists;

namespace {

// What the scripts write stands on rows 10 to 12: the last screen scrolls
// up when the program and then the shell end their lines below it.

// OnKey ends the run with 7 on Ctrl-Break (key 3), after saying so.
const std::string exit_on_break =
    "PROC OnKey\r\nIF Par1 = 3\r\nGOTOXY 1, 11\r\nTEXT \"break seen\"\r\nEXIT 7\r\nENDIF\r\nENDP\r\n";

TEST(InstallerSignals, CtrlCIsCtrlBreakWhereverTheScriptIs) {
    ZOK_NEED_TMUX();
    struct Case {
        const char* where;
        const char* lines;
    };
    // Nothing here reads a key: the break reaches OnKey all the same.
    const Case cases[] = {
        {"a GOTO loop", "spin:\r\nGOTO spin\r\n"},
        {"DELAY", "DELAY 60000\r\nTEXT \"delay over\"\r\nDELAY 60000\r\n"},
        {"SOUND", "SOUND 440, 60000\r\n"},
    };
    for (const Case& c : cases) {
        Installer inst(exit_on_break + "GOTOXY 1, 10\r\nTEXT \"ready\"\r\n" + c.lines, {});
        ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
        Pane pane;
        ASSERT_TRUE(pane.start(inst.dir.path));
        pane.tmux.wait_for("ready");
        pane.tmux.keys({"C-c"});
        std::string s = pane.wait_for_end();
        EXPECT_EQ(Pane::exit_code(s), 7) << c.where << ":\n" << s;
        EXPECT_NE(s.find("break seen"), std::string::npos) << c.where << ":\n" << s;
        EXPECT_EQ(s.find("delay over"), std::string::npos) << c.where << ":\n" << s;
        EXPECT_TRUE(Pane::terminal_as_before(s)) << c.where << ":\n" << s;
    }
}

TEST(InstallerSignals, CtrlCIsNoKeyAndASecondOneWhileTheFirstIsHandledEndsWithNine) {
    ZOK_NEED_TMUX();
    // OnKey sees key 3 and lets it be: GETKEY still waits, for a real key.
    Installer waits("PROC OnKey\r\nIF Par1 = 3\r\nGOTOXY 1, 11\r\nTEXT \"break seen\"\r\nENDIF\r\nENDP\r\n"
                    "GOTOXY 1, 10\r\nTEXT \"press\"\r\nK = GETKEY\r\nGOTOXY 1, 12\r\nTEXT \"key \", K\r\n",
                    {});
    ASSERT_EQ(waits.made.exit_code, 0) << waits.made.err;
    {
        Pane pane;
        ASSERT_TRUE(pane.start(waits.dir.path));
        pane.tmux.wait_for("press");
        pane.tmux.keys({"C-c"});
        pane.tmux.wait_for("break seen");
        pane.tmux.keys({"x"});
        std::string s = pane.wait_for_end();
        EXPECT_NE(s.find("key 120"), std::string::npos) << s;
        EXPECT_EQ(Pane::exit_code(s), 0) << s;
    }
    // OnKey asks about the break; a second break while it asks ends the run.
    Installer asks("PROC OnKey\r\nIF Par1 = 3\r\nGOTOXY 1, 11\r\nTEXT \"leave?\"\r\nA = GETKEY\r\nENDIF\r\n"
                   "ENDP\r\nGOTOXY 1, 10\r\nTEXT \"press\"\r\nK = GETKEY\r\n",
                   {});
    ASSERT_EQ(asks.made.exit_code, 0) << asks.made.err;
    Pane pane;
    ASSERT_TRUE(pane.start(asks.dir.path));
    pane.tmux.wait_for("press");
    pane.tmux.keys({"C-c"});
    pane.tmux.wait_for("leave?");
    pane.tmux.keys({"C-c"});
    std::string s = pane.wait_for_end();
    EXPECT_EQ(Pane::exit_code(s), 9) << s;
    EXPECT_TRUE(Pane::terminal_as_before(s)) << s;
}

// ChangeVol, once a new volume is open in the middle of BIG.BIN, says so
// and waits.
const std::string wait_at_second_volume =
    "DestDir = \"out\"\r\nDEFBAR WHITE, BLUE, YELLOW, DARKGRAY, 10, 16, 60\r\nINSTALL\r\n"
    "PROC ChangeVol\r\nIF Par2 = 1\r\nGOTOXY 1, 10\r\nTEXT \"volume \", Par1\r\nDELAY 60000\r\n"
    "ENDIF\r\nENDP\r\n";

TEST(InstallerSignals, CtrlBackslashDuringTheInstallationQuitsTidily) {
    ZOK_NEED_TMUX();
    VolumeSet inst(wait_at_second_volume, 3);
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
    ASSERT_TRUE(file_exists(inst.volume(3)));
    Pane pane;
    ASSERT_TRUE(pane.start(inst.dir.path));
    pane.tmux.wait_for("volume 0");
    // BIG.BIN is half written: a person at the terminal quits.
    ASSERT_TRUE(file_exists(inst.dir / "out/BIG.BIN"));
    pane.tmux.keys({"C-\\"});
    std::string s = pane.wait_for_end();
    EXPECT_EQ(Pane::exit_code(s), 131) << s;
    EXPECT_FALSE(file_exists(inst.dir / "out/BIG.BIN"));
    EXPECT_TRUE(Pane::terminal_as_before(s)) << s;
    EXPECT_EQ(pane.tmux.pane("#{mouse_any_flag}#{cursor_flag}"), "01");
}

// SYSTEM runs a shell that starts a program of its own and waits for it;
// the shell's id lands in shell.pid.
const std::string system_that_waits =
    "PROC OnKey\r\nIF Par1 = 3\r\nEXIT 5\r\nENDIF\r\nENDP\r\n"
    "GOTOXY 1, 10\r\nTEXT \"running\"\r\n"
    "SYSTEM \"echo $$ > shell.pid; sleep 60; echo finished\"\r\n"
    "GOTOXY 1, 11\r\nTEXT \"after system\"\r\n";

TEST(InstallerSignals, SignalsDuringSystemReachEveryProgramItStarted) {
    ZOK_NEED_TMUX();
    struct Case {
        const char* what;
        int signal;  // sent to the installer; 0: Ctrl-C typed at the terminal
        int exit_code;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, 128 + SIGTERM},
        {"SIGHUP", SIGHUP, 128 + SIGHUP},
        // Ctrl-Break once the child has gone: OnKey ends the run.
        {"SIGINT", SIGINT, 5},
        // The child has the terminal: the keys' signals are its own, and
        // the installer goes on after it.
        {"Ctrl-C typed", 0, 0},
    };
    for (const Case& c : cases) {
        Installer inst(system_that_waits, {});
        ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
        Pane pane;
        ASSERT_TRUE(pane.start(inst.dir.path));
        const int installer = pane.pid();
        int shell = 0;
        std::vector<int> started;
        // Until the shell's program runs: a signal that reaches the shell's
        // child before it has become the program is the shell's to handle.
        bool running = testing_support::wait_until([&] {
            if (!file_exists(inst.dir / "shell.pid")) return false;
            shell = std::atoi(testing_support::read_file(inst.dir / "shell.pid").c_str());
            started = testing_support::child_processes(shell);
            return shell > 0 && started.size() == 1 &&
                   testing_support::process_name(started[0]) == "sleep";
        });
        ASSERT_TRUE(running) << c.what << ": the shell never started its program";
        if (c.signal != 0) {
            ASSERT_TRUE(testing_support::signal_process(installer, c.signal)) << c.what;
        } else {
            pane.tmux.run({"send-keys", "-t", "t", "C-c"});
        }
        std::string s = pane.wait_for_end();
        EXPECT_EQ(Pane::exit_code(s), c.exit_code) << c.what << ":\n" << s;
        EXPECT_EQ(s.find("finished"), std::string::npos) << c.what << ":\n" << s;
        EXPECT_EQ(s.find("after system") != std::string::npos, c.exit_code == 0) << c.what << ":\n" << s;
        EXPECT_TRUE(Pane::terminal_as_before(s)) << c.what << ":\n" << s;
        // No program the run started is left behind.
        EXPECT_TRUE(testing_support::wait_until_gone(shell)) << c.what;
        for (int id : started) EXPECT_TRUE(testing_support::wait_until_gone(id)) << c.what;
    }
}

// The second volume is a FIFO that no one writes: the open waits as for a
// medium that does not answer.
struct StuckVolume : VolumeSet {
    explicit StuckVolume(const std::string& script) : VolumeSet(script, 3) {
        std::filesystem::remove(volume(2));
        if (!testing_support::make_fifo(volume(2))) ADD_FAILURE() << "cannot make the FIFO";
    }
    // The first volume's part of BIG.BIN is written and the open of the
    // second waits.
    bool waiting_for_the_volume(int pid) const {
        return testing_support::wait_until([&] { return file_exists(dir / "out/BIG.BIN"); }) &&
               testing_support::wait_until_sleeping(pid);
    }
};

const std::string to_out_with_box =
    "DestDir = \"out\"\r\nDEFBAR WHITE, BLUE, YELLOW, DARKGRAY, 10, 16, 60\r\n";

TEST(InstallerSignals, AnOpenThatWaitsForAVolumeEndsAtASignal) {
    struct Case {
        const char* what;
        std::vector<int> signals;
        int exit_code;
    };
    const Case cases[] = {
        {"SIGTERM", {SIGTERM}, 128 + SIGTERM},
        {"SIGHUP", {SIGHUP}, 128 + SIGHUP},
        {"SIGQUIT", {SIGQUIT}, 128 + SIGQUIT},
        // Ctrl-Break runs OnKey inside the open, which ends the run.
        {"SIGINT to OnKey", {SIGINT}, 7},
    };
    for (const Case& c : cases) {
        StuckVolume inst(to_out_with_box + exit_on_break + "INSTALL\r\n");
        ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
        testing_support::Child child;
        testing_support::ChildOptions options;
        options.cwd = inst.dir.path;
        options.env = {"ZOK_SCREEN_DUMP=" + inst.dir / "dump.txt"};
        ASSERT_TRUE(testing_support::start_program(child, {inst.path}, options));
        ASSERT_TRUE(inst.waiting_for_the_volume(child.pid)) << c.what;
        for (int sig : c.signals) ASSERT_TRUE(testing_support::send_signal(child, sig)) << c.what;
        testing_support::ChildEnd end = testing_support::wait_for_end(child);
        EXPECT_TRUE(testing_support::exited_with(end, c.exit_code)) << c.what << ": " << end;
        // The entry that went on in the missing volume is not left half made.
        EXPECT_FALSE(file_exists(inst.dir / "out/BIG.BIN")) << c.what;
    }
    // Without an OnKey that ends it, Ctrl-Break leaves the open waiting;
    // a request to end still ends it.
    StuckVolume inst(to_out_with_box + "INSTALL\r\n");
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
    testing_support::Child child;
    testing_support::ChildOptions options;
    options.cwd = inst.dir.path;
    ASSERT_TRUE(testing_support::start_program(child, {inst.path}, options));
    ASSERT_TRUE(inst.waiting_for_the_volume(child.pid));
    ASSERT_TRUE(testing_support::send_signal(child, SIGINT));
    ASSERT_TRUE(testing_support::wait_until_delivered(child.pid, SIGINT));
    ASSERT_TRUE(testing_support::wait_until_sleeping(child.pid));
    EXPECT_TRUE(testing_support::process_runs(child.pid));
    ASSERT_TRUE(testing_support::send_signal(child, SIGTERM));
    testing_support::ChildEnd end = testing_support::wait_for_end(child);
    EXPECT_TRUE(testing_support::exited_with(end, 128 + SIGTERM)) << end;
    EXPECT_FALSE(file_exists(inst.dir / "out/BIG.BIN"));
}

TEST(InstallerSignals, AVolumeThatDoesNotAnswerInATerminal) {
    ZOK_NEED_TMUX();
    StuckVolume inst(to_out_with_box + "INSTALL\r\n");
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
    Pane pane;
    ASSERT_TRUE(pane.start(inst.dir.path));
    const int installer = pane.pid();
    ASSERT_TRUE(inst.waiting_for_the_volume(installer));
    // Before the open waits, the box shows how far the entry got.
    std::string s = pane.tmux.wait_for_all({"BIG.BIN", "%"});
    ASSERT_TRUE(testing_support::signal_process(installer, SIGTERM));
    s = pane.wait_for_end();
    EXPECT_EQ(Pane::exit_code(s), 128 + SIGTERM) << s;
    EXPECT_FALSE(file_exists(inst.dir / "out/BIG.BIN"));
    EXPECT_TRUE(Pane::terminal_as_before(s)) << s;
}

} // namespace
