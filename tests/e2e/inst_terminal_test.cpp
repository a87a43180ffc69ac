// inst_terminal_test.cpp - an installer run as a person runs it: in a real
// terminal (tmux), choosing in a menu with the arrow keys, typing into an
// input field and clicking a menu item with the mouse; then the screen is
// read and the terminal checked to be as it was before.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/inst_fixture.h"
#include "tests/e2e/tmux.h"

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
    if (!tmux_test::tmux_available()) {
        if (std::getenv("CI")) FAIL() << "tmux is missing (scripts/setup.sh installs it)";
        GTEST_SKIP() << "tmux is not installed";
    }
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
    if (!tmux_test::tmux_available()) {
        if (std::getenv("CI")) FAIL() << "tmux is missing (scripts/setup.sh installs it)";
        GTEST_SKIP() << "tmux is not installed";
    }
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
    s = tmux.wait_for_all({"Install into", "~\\zok-example"});
    EXPECT_NE(s.find("~\\zok-example"), std::string::npos) << s;
    tmux.keys({"Enter"});
    tmux.wait_for("Existing files");
    tmux.keys({"Enter"});
    s = tmux.wait_for_all({"100%", "TABLE.CSV", "Finished"});
    EXPECT_NE(s.find("100%"), std::string::npos) << s;
    EXPECT_NE(s.find("TABLE.CSV"), std::string::npos) << s;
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
    if (!tmux_test::tmux_available()) {
        if (std::getenv("CI")) FAIL() << "tmux is missing (scripts/setup.sh installs it)";
        GTEST_SKIP() << "tmux is not installed";
    }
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

} // namespace
