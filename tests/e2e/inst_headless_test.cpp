// inst_headless_test.cpp - installers made by `zok a -inst`, run headless
// with a key file on standard input: exit codes, the final screen from
// ZOK_SCREEN_DUMP, the end of the input, signals and the display settings.
//
// The installer's exit scrolls its last screen up by one line (the shell's
// prompt goes below it), so row y of the script is row y - 1 of the dump.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/e2e/inst_fixture.h"
#include "tests/support/process.h"

using namespace inst_test;

namespace {

// Builds real installers, feeds them scripted keys and checks exit codes and screen dumps. This
// script, the key list and the expected screen below depend on one another: a command that reads a
// key needs its place in the key list, and moved text needs a new row in the checks. The window
// starts at screen row 2, which cancels the scroll at exit, so text written inside it at row y is
// found in row y of the dump.
const char* const every_command =
    "; An installer that uses every command of the language\r\n"
    "SETCOLOR WHITE, BLUE\r\n"
    "CLRSCR\r\n"
    "BOX 1, 1, 80, 24, YELLOW, BLUE, D\r\n"
    "WINDOW 2, 2, 79, 23\r\n"
    "GOTOXY 2, 1\r\n"
    "TEXT \"Welcome to \", AppName\r\n"
    "GOTOXY 1, 3\r\n"
    "CTEXT \"centred text\"\r\n"
    "SAVESCR 1\r\n"
    "MESSAGE 15, 4, Notice, \"A passing message\"\r\n"
    "DELAY 100\r\n"
    "RESTSCR 1\r\n"
    "SOUND 440, 50, 880, 50\r\n"
    "Choice = MENU 5, 5, WHITE, CYAN, 1, Parts, Program, Help, Both\r\n"
    "IF Choice = 2\r\n"
    "  INCLUDE \"*.HLP\"\r\n"
    "ENDIF\r\n"
    "EXCLUDE \"*.BAK\"\r\n"
    "GOTOXY 3, 12\r\n"
    "TEXT \"Directory: \"\r\n"
    "Ok = INPUT 15, 0, DestDir, \"C:\\\\APP\", 30\r\n"
    "Key = GETKEY\r\n"
    "Free = GETDFREE\r\n"
    "DEFBAR 15, 1, 14, 8, 10, 20, 60\r\n"
    "OVERWRITE FRESH\r\n"
    "R = EXEC no_such_program_anywhere\r\n"
    "SYSTEM \"true\"\r\n"
    "CALL Summary\r\n"
    "IF Key = 113\r\n"
    "  EXIT 5\r\n"
    "ENDIF\r\n"
    "GOTO done\r\n"
    "TEXT \"never shown\"\r\n"
    "done: GOTOXY 3, 18\r\n"
    "OUTTEXT ON\r\n"
    "A plain block\r\n"
    "  of two lines\r\n"
    "OUTTEXT OFF\r\n"
    "INSTALL\r\n"
    "PROC Summary\r\n"
    "GOTOXY 3, 16\r\n"
    "TEXT \"Choice \", Choice, \", dir \", DestDir, \", key \", Key, \", exec \", R\r\n"
    "ENDP\r\n";

// x ends the DELAY; Down and Enter choose "Help"; ~\apps is typed; k or q.
std::string every_command_keys(char last) {
    return "x" + down + enter + "~\\apps" + enter + std::string(1, last);
}

void expect_every_command_screen(const ScreenDump& d) {
    // ASSERT here leaves only this function, not the test that called it.
    ASSERT_TRUE(d.valid);
    // The frame character takes three bytes in UTF-8 and a blank follows it, so column 3 begins at
    // byte 4. AppName was never assigned, and an unset variable prints its own name.
    EXPECT_EQ(d.row(1).substr(4, 18), "Welcome to AppName");
    EXPECT_NE(d.row(3).find("centred text"), std::string::npos);
    // One frame column, four blanks, the menu's 11 columns, 63 blanks and the right frame make 80
    // columns.
    EXPECT_EQ(d.row(5), "║    ╔═ Parts ═╗" + std::string(63, ' ') + "║");
    EXPECT_NE(d.row(6).find("║ Program ║"), std::string::npos);
    EXPECT_NE(d.row(7).find("║ Help    ║"), std::string::npos);
    EXPECT_NE(d.row(12).find("Directory: ~\\apps"), std::string::npos) << d.row(12);
    // Down moves from item 1 to item 2, 107 is the code of 'k', and DestDir has gained a closing
    // backslash that was not typed. The failed EXEC gives -1 and the script goes on.
    EXPECT_NE(d.row(16).find("Choice 2, dir ~\\apps\\, key 107, exec -1"), std::string::npos)
        << d.row(16);
    EXPECT_NE(d.row(18).find("A plain block"), std::string::npos);
    EXPECT_NE(d.row(19).find("  of two lines"), std::string::npos);
    EXPECT_EQ(d.row(23).substr(0, 3), "╚");
    // The blank line that the scroll at exit brought in.
    EXPECT_EQ(d.row(25), std::string(80, ' '));
    EXPECT_EQ(d.row(1).find("never shown"), std::string::npos);
    // The message box is gone, the menu's selected item is white on black.
    for (const std::string& row : d.text) EXPECT_EQ(row.find("passing"), std::string::npos);
    // Each cell is two hex digits, the text colour first and the background second: F0 is white on
    // black, E1 yellow on blue.
    EXPECT_EQ(d.colours(7, 8, 8), "F0 ");
    EXPECT_EQ(d.colours(6, 8, 8), "F3 ");
    EXPECT_EQ(d.colours(7, 20, 21), "80 80 ");  // its shadow
    EXPECT_EQ(d.colours(1, 1, 1), "E1 ");
    EXPECT_EQ(d.cursor, "cursor 23 79");
}

// The same script must behave alike packed and, with -m0, stored. Choice 2 includes only *.HLP,
// which README.TXT does not match.
TEST(InstallerHeadless, EveryCommandPackedAndStored) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-m0"}}) {
        Installer inst(every_command, {{"README.TXT", "hello\n"}}, options);
        ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
        RunResult r = inst.run(every_command_keys('k'));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "");  // headless: nothing on standard output
        expect_every_command_screen(inst.dump());

        // 'q' is 113, so the script leaves with EXIT 5 before the plain block and INSTALL.
        r = inst.run(every_command_keys('q'));
        EXPECT_EQ(r.exit_code, 5);
        ScreenDump d = inst.dump();
        ASSERT_TRUE(d.valid);
        EXPECT_EQ(d.row(18).find("A plain block"), std::string::npos);
    }
}

TEST(InstallerHeadless, ExitCodes) {
    struct Case {
        const char* what;
        const char* script;
        std::string keys;
        int exit_code;
    };
    // 9 means that the input ended while a key was needed. DELAY 0 has no time-out and so needs
    // one, while DELAY 200 runs out by itself and gives 0. 258 is 0x102, whose low byte is 2.
    // OnKey gets the key in Par1, and its EXIT ends the whole run.
    const Case cases[] = {
        {"no script", "", "", 0},
        {"runs off its end", "X = 1\r\n", "", 0},
        {"EXIT", "EXIT 7\r\nEXIT 8\r\n", "", 7},
        {"EXIT takes the low 8 bits", "EXIT 258\r\n", "", 2},
        {"end of input at GETKEY", "K = GETKEY\r\n", "", 9},
        {"end of input in MENU", "M = MENU 5, 5, 15, 1, 1, T, a, b\r\n", "", 9},
        {"end of input in INPUT", "I = INPUT 15, 1, V, \"\", 10\r\n", "ab", 9},
        {"end of input at DELAY 0", "DELAY 0\r\n", "", 9},
        {"a time-out still runs out", "DELAY 200\r\n", "", 0},
        {"OnKey ends on Esc", "PROC OnKey\r\nIF Par1 = 27\r\nEXIT 3\r\nENDIF\r\nENDP\r\nK = GETKEY\r\n",
         esc, 3},
    };
    for (const Case& c : cases) {
        Installer inst(c.script, {});
        ASSERT_EQ(inst.made.exit_code, 0) << c.what << inst.made.err;
        RunResult r = inst.run(c.keys);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
        EXPECT_TRUE(inst.dump().valid) << c.what;
    }
}

TEST(InstallerHeadless, DamagedScriptEndsWithTheCrcBox) {
    // Stored with -m0, the script's text can be found in the image as plain bytes.
    Installer inst("TEXT \"a script that will be damaged\"\r\n", {}, {"-m0"});
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
    std::string image = testing_support::read_file(inst.path);
    size_t at = image.find("will be damaged");
    ASSERT_NE(at, std::string::npos);
    // One byte changes and no length does, so the script stays readable in place but no longer
    // matches its checksum.
    image[at] = 'W';
    testing_support::write_file(inst.path, image);
    RunResult r = inst.run("x");
    EXPECT_EQ(r.exit_code, 2);
    ScreenDump d = inst.dump();
    ASSERT_TRUE(d.valid);
    EXPECT_NE(d.row(11).find("CRC errors in archive"), std::string::npos) << d.row(11);
    EXPECT_NE(d.row(10).find(" Error "), std::string::npos);
    EXPECT_EQ(d.colours(11, 40, 40), "F4 ");
}

TEST(InstallerHeadless, MonochromeAndNoMouse) {
    const char* script = "M = MENU 5, 5, 14, 1, 1, T, one, two\r\nGOTOXY 1, 20\r\nTEXT M\r\n";
    Installer inst(script, {});
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
    // The click lands on "two" (column 7, row 7): with the mouse it chooses it.
    RunResult r = inst.run(click(8, 7) + enter);
    EXPECT_EQ(r.exit_code, 0);
    // There is no window here, so script row 20 is row 19 of the dump.
    EXPECT_EQ(inst.dump().row(19).substr(0, 1), "2");
    // Without the mouse the click is ignored and Enter takes the first item.
    r = inst.run(click(8, 7) + enter, {"ZOK_NOMOUSE=1"});
    EXPECT_EQ(inst.dump().row(19).substr(0, 1), "1");
    // NO_COLOR: a monochrome display, the selected item black on grey.
    r = inst.run(enter, {"NO_COLOR=1"});
    ScreenDump d = inst.dump();
    // In colour an unselected item would be E1, from 14 and 1; here it is 70, and the selected one
    // is the reverse, 07.
    EXPECT_EQ(d.colours(5, 7, 7), "07 ");
    EXPECT_EQ(d.colours(6, 7, 7), "70 ");
}

TEST(InstallerHeadless, TerminationSignalEndsWithTheScreenDumped) {
    Installer inst("GOTOXY 1, 10\r\nTEXT \"waiting\"\r\nK = GETKEY\r\n", {});
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
    std::string dump = inst.dir / "dump.txt";
    testing_support::Child child;
    testing_support::ChildOptions options;
    options.env = {"ZOK_SCREEN_DUMP=" + dump};
    options.keys_on_pipe = true;
    ASSERT_TRUE(testing_support::start_program(child, {inst.path}, options));
    // Asleep in GETKEY, with the text shown.
    EXPECT_TRUE(testing_support::wait_until_sleeping(child.pid));
    EXPECT_TRUE(testing_support::send_signal(child, SIGTERM));
    testing_support::ChildEnd end = testing_support::wait_for_end(child);
    testing_support::close_input(child);
    ASSERT_TRUE(end.ended && end.signal == 0) << end;
    EXPECT_EQ(end.exit_code, 128 + SIGTERM);
    ScreenDump d = read_dump(dump);
    ASSERT_TRUE(d.valid);
    EXPECT_EQ(d.row(9).substr(0, 7), "waiting");
}

// The stubs as they are built, with nothing appended: what they are and
// how one makes an installer or a self-extracting archive, on standard
// error, whatever they are asked.
TEST(InstallerHeadless, TheBareStubsSayWhatTheyAre) {
    for (const std::vector<std::string>& argv :
         std::vector<std::vector<std::string>>{{ZOKINST_PATH}, {ZOKINST_PATH, "--help"}, {ZOKINST_PATH, "-h"}}) {
        RunResult r = testing_support::run_program(argv);
        EXPECT_EQ(r.exit_code, 2) << argv.back();  // nothing to install
        EXPECT_EQ(r.out, "") << argv.back();
        EXPECT_NE(r.err.find("installer stub"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("zok a -inst -z script.txt setup.exe FILES"), std::string::npos) << r.err;
    }
    RunResult version = testing_support::run_program({ZOKINST_PATH, "--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("zokinst ", 0), 0u) << version.out;
    EXPECT_EQ(version.err, "");
    // An installer with an archive takes no arguments: --version is not
    // its business, and it runs its script.
    Installer inst("GOTOXY 1, 10\r\nTEXT \"script ran\"\r\nEXIT 4\r\n", {});
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
    RunOptions o;
    o.env = {"ZOK_SCREEN_DUMP=" + inst.dir / "dump.txt"};
    RunResult r = testing_support::run_program({inst.path, "--version"}, o);
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(inst.dump().row(9).substr(0, 10), "script ran");
    // The plain stub keeps its output and exit code, and adds the hint.
    RunResult sfx = testing_support::run_program({ZOKSFX_PATH});
    EXPECT_EQ(sfx.exit_code, 1);
    EXPECT_EQ(sfx.out, "\r\nZOK SFX archive\r\nSFX module version 2.01\r\n\r\nBroken archive");
    EXPECT_NE(sfx.err.find("self-extractor stub"), std::string::npos) << sfx.err;
    EXPECT_NE(sfx.err.find("zok a -sfx archive.exe FILES"), std::string::npos) << sfx.err;
}

} // namespace
