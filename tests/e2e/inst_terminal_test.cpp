// inst_terminal_test.cpp - an installer run as a person runs it: in a real
// terminal (tmux), choosing in a menu with the arrow keys, typing into an
// input field and clicking a menu item with the mouse; then the screen is
// read and the terminal checked to be as it was before. Also what a person
// sees while the installation works, after Ctrl-Z and `fg`, with the output
// redirected, and of the stub on its own.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <string>

#include "tests/e2e/inst_fixture.h"
#include "tests/e2e/inst_pane.h"
#include "tests/e2e/tmux.h"
#include "tests/support/process.h"

using namespace inst_test;
using tmux_test::Tmux;

namespace {

const char* const script =
    "SETCOLOR WHITE, BLUE\r\n"
    "CLRSCR\r\n"
    "GOTOXY 3, 2\r\n"
    "TEXT \"Terminal installer\"\r\n"
    "Choice = MENU 5, 5, WHITE, CYAN, 1, Parts, Program, Help, Both\r\n"
    "GOTOXY 30, 5\r\n"
    "TEXT \"Name: \"\r\n"
    "Ok = INPUT 15, 0, Name, \"nobody\", 20\r\n"
    "Pick = MENU 30, 10, YELLOW, RED, 1, Mouse, First, Second, Third\r\n"
    "GOTOXY 3, 20\r\n"
    "TEXT \"Choice \", Choice, \", name \", Name, \", pick \", Pick\r\n"
    "GOTOXY 3, 21\r\n"
    "TEXT \"Press a key\"\r\n"
    "K = GETKEY\r\n";

TEST(InstallerTerminal, MenuInputAndAClickAsAPersonMakesThem) {
    ZOK_NEED_TMUX();
    Installer inst(script, {{"A.TXT", "a\n"}});
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;

    Tmux tmux;
    testing_support::RunResult started = tmux.run(
        {"new-session", "-d", "-s", "t", "-x", "80", "-y", "25",
         "cd '" + inst.dir.path + "' && before=$(stty -g) && ./setup.exe; echo EXIT=$?; "
         "[ \"$(stty -g)\" = \"$before\" ] && echo SANE || echo INSANE; sleep 60"});
    ASSERT_EQ(started.exit_code, 0) << started.err;

    std::string s = tmux.wait_for_all({"Terminal installer", "╔═ Parts ═╗"});
    EXPECT_NE(s.find("Terminal installer"), std::string::npos) << s;
    EXPECT_EQ(tmux.pane("#{mouse_sgr_flag}"), "1");  // reporting on while it runs
    tmux.keys({"Down", "Down", "Enter"});
    tmux.wait_for("Name: nobody");
    tmux.keys({"alice", "Enter"});
    s = tmux.wait_for_all({"╔═ Mouse ╗", "║ Third  ║"});
    // "Third" is the third item: column 32, row 13 of the screen.
    EXPECT_NE(s.find("║ Third  ║"), std::string::npos) << s;
    tmux.literal("\x1b[<0;32;13M");
    tmux.literal("\x1b[<0;32;13m");
    s = tmux.wait_for_all({"Choice 3, name alice, pick 3", "Press a key"});
    EXPECT_NE(s.find("Choice 3, name alice, pick 3"), std::string::npos) << s;
    tmux.keys({"x"});
    s = tmux.wait_for_all({"EXIT=", "SANE"});  // printed after EXIT=, by the shell
    EXPECT_NE(s.find("EXIT=0"), std::string::npos) << s;
    EXPECT_EQ(s.find("INSANE"), std::string::npos) << s;
    // The last screen stays above the prompt, scrolled up by one line.
    EXPECT_NE(s.find("Choice 3, name alice, pick 3"), std::string::npos) << s;
    EXPECT_EQ(tmux.pane("#{mouse_any_flag}#{mouse_sgr_flag}#{cursor_flag}"), "001");
}

} // namespace

namespace {

// The example installer of the build, worked as its user would: a key, a
// click on a menu item, the default destination, Enter, and a key at the
// end. The files land in the home directory the test gives it.
TEST(InstallerTerminal, TheExampleInstallerWithKeysAndAClick) {
    ZOK_NEED_TMUX();
    testing_support::TempDir dir;
    const std::string home = dir / "home";
    testing_support::make_dirs(home);
    Tmux tmux;
    testing_support::RunResult started = tmux.run(
        {"new-session", "-d", "-s", "t", "-x", "80", "-y", "25",
         "cd '" + dir.path + "' && before=$(stty -g) && HOME='" + home + "' " ZOK_BUILD_DIR
         "/examples/install/setup.exe; echo EXIT=$?; "
         "[ \"$(stty -g)\" = \"$before\" ] && echo SANE || echo INSANE; sleep 60"});
    ASSERT_EQ(started.exit_code, 0) << started.err;

    std::string s =
        tmux.wait_for_all({"Z O K   example installer", "Made by ZOK tools", "Press a key to begin"});
    EXPECT_NE(s.find("Z O K   example installer"), std::string::npos) << s;
    EXPECT_NE(s.find("Made by ZOK tools"), std::string::npos) << s;
    tmux.keys({"x"});
    s = tmux.wait_for_all({"Components", "The documents"});
    // "The documents", the third item, on screen row 16 from column 24.
    EXPECT_NE(s.find("The documents"), std::string::npos) << s;
    tmux.literal("\x1b[<0;26;16M");
    tmux.literal("\x1b[<0;26;16m");
    // A folder as this system writes one.
    s = tmux.wait_for_all({"Install into", "~/zok-example"});
    EXPECT_NE(s.find("~/zok-example"), std::string::npos) << s;
    tmux.keys({"Enter"});
    tmux.wait_for("Existing files");
    tmux.keys({"Enter"});
    s = tmux.wait_for_all({"100%", "TABLE.CSV", "Finished"});
    EXPECT_NE(s.find("100%"), std::string::npos) << s;
    EXPECT_NE(s.find("TABLE.CSV"), std::string::npos) << s;
    // The destination shown as it was typed, without a separator behind it.
    EXPECT_NE(s.find("Installing into ~/zok-example "), std::string::npos) << s;
    EXPECT_EQ(s.find("zok-example\\"), std::string::npos) << s;
    EXPECT_EQ(s.find("zok-example/ "), std::string::npos) << s;
    tmux.keys({"x"});
    s = tmux.wait_for_all({"EXIT=", "SANE"});
    EXPECT_NE(s.find("EXIT=0"), std::string::npos) << s;
    EXPECT_EQ(s.find("INSANE"), std::string::npos) << s;
    EXPECT_EQ(tmux.pane("#{mouse_any_flag}#{mouse_sgr_flag}#{cursor_flag}"), "001");
    // Only the documents were chosen.
    EXPECT_TRUE(testing_support::file_exists(home + "/zok-example/docs/NOTES.TXT"));
    EXPECT_TRUE(testing_support::file_exists(home + "/zok-example/docs/TABLE.CSV"));
    EXPECT_FALSE(testing_support::file_exists(home + "/zok-example/README.TXT"));
}

TEST(InstallerTerminal, TooSmallATerminalIsRefused) {
    ZOK_NEED_TMUX();
    Installer inst("TEXT \"never drawn\"\r\nK = GETKEY\r\n", {});
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
    Tmux tmux;
    testing_support::RunResult started = tmux.run(
        {"new-session", "-d", "-s", "t", "-x", "70", "-y", "20",
         "cd '" + inst.dir.path + "' && ./setup.exe; echo EXIT=$?; sleep 60"});
    ASSERT_EQ(started.exit_code, 0) << started.err;
    std::string s = tmux.wait_for("EXIT=");
    // The message wraps at the terminal's 70 columns.
    EXPECT_NE(s.find("needs a terminal of at least 80 x 25 characters"), std::string::npos) << s;
    EXPECT_NE(s.find("this one has 70 x 20"), std::string::npos) << s;
    EXPECT_NE(s.find("EXIT=1"), std::string::npos) << s;
    EXPECT_EQ(s.find("never drawn"), std::string::npos) << s;
}

// The percentage in the progress box of BIG.BIN on the screen; -1 when the
// box is not shown.
int box_percentage(const std::string& screen) {
    size_t name = screen.find("BIG.BIN");
    if (name == std::string::npos) return -1;
    size_t sign = screen.find('%', name);
    size_t line_end = screen.find('\n', name);
    if (sign == std::string::npos || sign > line_end) return -1;
    size_t digits = sign;
    while (digits > name && screen[digits - 1] >= '0' && screen[digits - 1] <= '9') --digits;
    return digits == sign ? -1 : std::atoi(screen.c_str() + digits);
}

// Between volumes ChangeVol works for a while, as a script's long work
// does; nothing in the run waits for a key or the clock.
const std::string busy_between_volumes =
    "DestDir = \"out\"\r\nDEFBAR WHITE, BLUE, YELLOW, DARKGRAY, 10, 16, 60\r\nINSTALL\r\n"
    "PROC ChangeVol\r\nIF Par2 = 1\r\nN = 0\r\nspin:\r\nN = N + 1\r\nIF N < 50000\r\nGOTO spin\r\n"
    "ENDIF\r\nENDIF\r\nENDP\r\n";

TEST(InstallerTerminal, TheProgressBoxMovesWhileTheInstallationGoesOn) {
    ZOK_NEED_TMUX();
    inst_test::VolumeSet inst(busy_between_volumes, 8);
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
    Pane pane;
    ASSERT_TRUE(pane.start(inst.dir.path));
    const int installer = pane.pid();
    // The terminal is looked at with the installer held still, after each
    // bit of processor time it had: what it shows then is what it had sent
    // while it worked.
    std::set<int> seen;
    int looks = 0;
    while (testing_support::wait_for_processor_time(installer, std::chrono::milliseconds(10))) {
        if (!testing_support::signal_process(installer, SIGSTOP)) break;
        bool stopped = testing_support::wait_until_stopped(installer);
        std::string s = pane.tmux.screen();
        testing_support::signal_process(installer, SIGCONT);
        if (!stopped) break;
        ++looks;
        int percent = box_percentage(s);
        if (percent > 0 && percent < 100) seen.insert(percent);
    }
    std::string s = pane.wait_for_end();
    EXPECT_EQ(Pane::exit_code(s), 0) << s;
    EXPECT_TRUE(testing_support::read_file(inst.dir / "out/BIG.BIN") == inst.data);
    EXPECT_GE(seen.size(), 2u) << looks << " looks at the terminal while it ran";
    EXPECT_EQ(box_percentage(s), 100) << s;
}

TEST(InstallerTerminal, CtrlZStopsAndFgDrawsTheWholeScreenAgain) {
    ZOK_NEED_TMUX();
    Installer inst("SETCOLOR WHITE, BLUE\r\nCLRSCR\r\nGOTOXY 3, 3\r\nTEXT \"Stop me\"\r\n"
                   "GOTOXY 3, 12\r\nTEXT \"and go on\"\r\nK = GETKEY\r\nGOTOXY 3, 13\r\nTEXT \"key \", K\r\n",
                   {});
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
    // A shell with job control, as a person has.
    Tmux tmux;
    testing_support::RunResult started = tmux.run(
        {"new-session", "-d", "-s", "t", "-x", "80", "-y", "25",
         "env PS1='prompt$ ' bash --norc --noprofile -i"});
    ASSERT_EQ(started.exit_code, 0) << started.err;
    tmux.wait_for("prompt$");
    tmux.keys({"cd '" + inst.dir.path + "' && ./setup.exe", "Enter"});
    tmux.wait_for_all({"Stop me", "and go on"});
    tmux.keys({"C-z"});
    std::string s = tmux.wait_for_all({"Stopped", "prompt$"});
    // Stopped, the terminal is the shell's: no mouse reports, the cursor shown.
    EXPECT_EQ(tmux.pane("#{mouse_any_flag}#{cursor_flag}"), "01") << s;
    tmux.keys({"fg", "Enter"});
    bool drawn = testing_support::wait_until(
        [&] {
            s = tmux.screen();
            return s.find("Stop me") != std::string::npos && s.find("and go on") != std::string::npos &&
                   s.find("Stopped") == std::string::npos && s.find("prompt$") == std::string::npos;
        },
        testing_support::wait_budget, Tmux::look_step);
    EXPECT_TRUE(drawn) << "after fg the screen was not drawn again:\n" << s;
    EXPECT_EQ(tmux.pane("#{mouse_sgr_flag}"), "1");
    tmux.keys({"x"});
    s = tmux.wait_for_all({"key 120", "prompt$"});
    EXPECT_NE(s.find("key 120"), std::string::npos) << s;
}

TEST(InstallerTerminal, RedirectedOutputIsToldOnce) {
    ZOK_NEED_TMUX();
    Installer inst("GOTOXY 1, 10\r\nTEXT \"never drawn\"\r\nK = GETKEY\r\n", {});
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
    Pane pane;
    ASSERT_TRUE(pane.start(inst.dir.path, "./setup.exe > shown.txt"));
    std::string s = pane.tmux.wait_for("standard output is not a terminal");
    EXPECT_NE(s.find("ZOK_SCREEN_DUMP"), std::string::npos) << s;
    // Headless, the keys are read from the terminal as typed lines.
    pane.tmux.run({"send-keys", "-t", "t", "x", "Enter"});
    s = pane.wait_for_end();
    EXPECT_EQ(Pane::exit_code(s), 0) << s;
    size_t first = s.find("standard output is not a terminal");
    EXPECT_EQ(s.find("standard output is not a terminal", first + 1), std::string::npos) << s;
    EXPECT_EQ(s.find("never drawn"), std::string::npos) << s;
    EXPECT_EQ(testing_support::read_file(inst.dir / "shown.txt"), "");
}

TEST(InstallerTerminal, TheBareStubSaysWhatItIs) {
    ZOK_NEED_TMUX();
    testing_support::TempDir dir;
    Pane pane;
    ASSERT_TRUE(pane.start(dir.path, std::string(ZOKINST_PATH) + " --help"));
    std::string s = pane.wait_for_end();
    EXPECT_EQ(Pane::exit_code(s), 2) << s;
    EXPECT_NE(s.find("installer stub"), std::string::npos) << s;
    EXPECT_NE(s.find("zok a -inst -z script.txt setup.exe FILES"), std::string::npos) << s;
    EXPECT_EQ(s.find("CRC errors"), std::string::npos) << s;
    EXPECT_TRUE(Pane::terminal_as_before(s)) << s;
}

// The example installer's OnKey asks before Ctrl-C ends it.
TEST(InstallerTerminal, TheExampleAsksWhetherToLeaveAtCtrlC) {
    ZOK_NEED_TMUX();
    testing_support::TempDir dir;
    const std::string home = dir / "home";
    testing_support::make_dirs(home);
    Pane pane;
    ASSERT_TRUE(pane.start(dir.path, "env HOME=" + home + " " ZOK_BUILD_DIR "/examples/install/setup.exe"));
    pane.tmux.wait_for("Press a key to begin");
    pane.tmux.keys({"C-c"});
    pane.tmux.wait_for("Leave the installation? (Y/N)");
    pane.tmux.keys({"n"});
    std::string s;
    bool back = testing_support::wait_until(
        [&] {
            s = pane.tmux.screen();
            return s.find("Leave the installation") == std::string::npos &&
                   s.find("Press a key to begin") != std::string::npos;
        },
        testing_support::wait_budget, Tmux::look_step);
    EXPECT_TRUE(back) << "the question did not go away:\n" << s;
    pane.tmux.keys({"C-c"});
    pane.tmux.wait_for("Leave the installation? (Y/N)");
    pane.tmux.keys({"y"});
    s = pane.wait_for_end();
    EXPECT_EQ(Pane::exit_code(s), 1) << s;
    EXPECT_TRUE(Pane::terminal_as_before(s)) << s;
    EXPECT_FALSE(testing_support::file_exists(home + "/zok-example"));
}

} // namespace
