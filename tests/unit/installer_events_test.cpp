// installer_events_test.cpp - event procedures: OnKey dropping keys, the
// Error procedure and box, FileDone, ChangeVol, Ctrl-Break and the guards
// that keep events from nesting in themselves.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "installer/critical_error.h"
#include "platform/program_end.h"
#include "tests/unit/installer_fixture.h"

using namespace installer_test;

namespace {

// OnKey gets the key in Par1, and what it leaves there is the key the waiting command sees.
// Setting -1 drops the key; 27 is Esc.
const char* const drop_esc =
    "PROC OnKey\n"
    "IF Par1 = 27\n"
    "Par1 = -1\n"
    "ENDIF\n"
    "ENDP\n";

TEST(Events, OnKeyDropsEscInMenuInputAndGetkey) {
    // Three groups, one per command: Esc and Enter for the menu, Esc, "ok" and Enter for the
    // input, Esc and z for GETKEY. If an Esc got through, it would cancel the menu or the input,
    // or be stored in K.
    ScriptRun r(esc + enter + esc + "ok" + enter + esc + "z");
    r.script(std::string(drop_esc) +
             "M = MENU 10, 5, WHITE, BLUE, 1, T, a, b\n"
             "I = INPUT 15, 1, V, \"x\", 10\n"
             "K = GETKEY\n");
    EXPECT_EQ(r.var("M"), "1");
    EXPECT_EQ(r.var("I"), "1");
    EXPECT_EQ(r.var("V"), "ok");
    EXPECT_EQ(r.var("K"), "122");
    EXPECT_FALSE(r.s.ending);
}

TEST(Events, OnKeyReturnsToTheSamePlaceWithTheScreenStateKept) {
    ScriptRun r("ab");
    // OnKey runs in the middle of GETKEY and changes both window and colours. Those must be put
    // back before the script's TEXT, or the x would land in the procedure's window in white on
    // red.
    r.script(
        "PROC OnKey\n"
        "Seen = Seen + 1\n"
        "WINDOW 40, 10, 50, 12\n"
        "SETCOLOR 15, 4\n"
        "TEXT k\n"
        "ENDP\n"
        "WINDOW 1, 1, 30, 5\n"
        "SETCOLOR 14, 1\n"
        "A = GETKEY\n"
        "TEXT x\n"
        "B = GETKEY\n");
    EXPECT_EQ(r.var("A"), "97");
    EXPECT_EQ(r.var("B"), "98");
    // An unset variable counts as 0 in the addition, so two keys give 2.
    EXPECT_EQ(r.var("Seen"), "2");
    EXPECT_EQ(r.ch(40, 10), 'k');   // the procedure's output stays
    EXPECT_EQ(r.ch(1, 1), 'x');     // the script's window and colours came back
    EXPECT_EQ(r.attr(1, 1), 0x1E);
}

TEST(Events, EachErrorKeepsItsNumberAndMessage) {
    // The number is what the Error procedure finds in Par1 and the exit code.
    using installer::InstallError;
    struct Case {
        InstallError error;
        int code;
        const char* message;
    } cases[] = {
        {InstallError::damaged_archive, 2, "CRC errors in archive"},
        {InstallError::write_failed, 3, "Write error. Disk full."},
        {InstallError::create_failed, 4, "File create error"},
        {InstallError::read_failed, 5, "Read error"},
        {InstallError::close_failed, 6, "File close error"},
        {InstallError::open_failed, 7, "File open error"},
        {InstallError::out_of_memory, 8, "Not enough memory"},
    };
    // These numbers are visible to scripts and to whoever started the program, so they are written
    // out here instead of being taken from the enum.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_STREQ(installer::error_message(c.error), c.message);
        ScriptRun r;
        // The procedure stays defined after the script has run, so raise_error can still call it
        // from outside. It also takes the place of the error box.
        r.script("PROC Error\nCode = Par1\nENDP\n");
        installer::raise_error(r.s, c.error);
        EXPECT_EQ(r.var("Code"), std::to_string(c.code));
        EXPECT_EQ(r.s.exit_code, c.code);
    }
}

TEST(Events, ErrorWithoutProcedureShowsTheBox) {
    ScriptRun r;
    r.script("X = 1\n");
    // The input is empty, yet the exit code must be 2 and not the 9 of a key that never came.
    installer::raise_error(r.s, installer::InstallError::damaged_archive);
    EXPECT_TRUE(r.s.ending);
    EXPECT_EQ(r.s.exit_code, 2);
    // "CRC errors in archive": 21 characters, h = 10, frame 28..53, rows 11..13.
    EXPECT_EQ(r.row(12, 29, 52), "  CRC errors in archive ");
    EXPECT_NE(r.row(11, 28, 53).find(" Error "), std::string::npos);
    EXPECT_EQ(r.attr(31, 12), 0x4F);
}

TEST(Events, ErrorProcedureReplacesTheBoxAndKeepsTheCode) {
    ScriptRun r;
    // The procedure shows its own window in the middle rows, where the standard box would be; its
    // text must be there and the standard message must not.
    r.script(
        "PROC Error\n"
        "Code = Par1\n"
        "MESSAGE 15, 4, Failure, Sorry\n"
        "DELAY 2000\n"
        "ENDP\n");
    installer::raise_error(r.s, installer::InstallError::read_failed);
    EXPECT_EQ(r.var("Code"), "5");
    // Handling the error does not cancel it: without an EXIT the program still ends with the
    // error's own code.
    EXPECT_EQ(r.s.exit_code, 5);
    EXPECT_NE(r.row(12).find("Sorry"), std::string::npos);
    EXPECT_EQ(r.row(12).find("Read error"), std::string::npos);
}

TEST(Events, ErrorInsideTheErrorProcedureAndExitFromIt) {
    // A second error while the procedure runs: its box and its code.
    ScriptRun r;
    // So many variables do not fit, so the procedure itself runs into an out-of-memory error. That
    // one must not call the procedure again: it shows its box, and its code 8 replaces the 2.
    std::string many;
    for (int i = 0; i < 410; ++i) many += "v" + std::to_string(i) + " = 1\n";
    r.script("PROC Error\n" + many + "ENDP\n");
    installer::raise_error(r.s, installer::InstallError::damaged_archive);
    EXPECT_EQ(r.s.exit_code, 8);
    EXPECT_NE(r.row(12).find("Not enough memory"), std::string::npos);

    // An EXIT inside the procedure decides the exit code: 42 wins over the 4 of create_failed.
    ScriptRun e;
    e.script("PROC Error\nEXIT 42\nENDP\n");
    installer::raise_error(e.s, installer::InstallError::create_failed);
    EXPECT_EQ(e.s.exit_code, 42);
    installer::raise_error(e.s, installer::InstallError::close_failed);  // the program is ending: nothing changes
    EXPECT_EQ(e.s.exit_code, 42);
}

TEST(Events, FileDoneArcDoneAndChangeVol) {
    ScriptRun r("k");
    r.script(
        "PROC FileDone\n"
        "Files = Files + 1\n"
        "Last = Par1\n"
        "ENDP\n"
        "PROC ArcDone\n"
        "Done = yes\n"
        "ENDP\n");
    // The argument arrives in Par1, so after the two calls Files is 2 and Last is 3.
    installer::raise_file_done(r.s, 1);
    installer::raise_file_done(r.s, 3);
    installer::raise_archive_done(r.s);
    EXPECT_EQ(r.var("Files"), "2");
    EXPECT_EQ(r.var("Last"), "3");
    EXPECT_EQ(r.var("Done"), "yes");

    // Without a ChangeVol procedure, phase 0 asks for the next disk.
    strcpy(r.s.events.archive_name, "SETUP.Z00");
    installer::raise_change_volume(r.s, 0);
    // Par2 holds the phase even when there is no procedure to read it.
    EXPECT_EQ(r.var("Par2"), "0");
    EXPECT_EQ(r.row(12), std::string(80, ' '));  // the box was taken down after the key

    // With a procedure, the value it gives ArcName becomes the name of the next volume, and no key
    // is needed. Par1 is the count in volume_changes.
    ScriptRun v;
    v.script("PROC ChangeVol\nIF Par2 = 0\nArcName = \"other.z00\"\nENDIF\nENDP\n");
    strcpy(v.s.events.archive_name, "SETUP.Z00");
    v.s.events.volume_changes = 1;
    installer::raise_change_volume(v.s, 0);
    EXPECT_STREQ(v.s.events.archive_name, "other.z00");
    EXPECT_EQ(v.var("Par1"), "1");
}

TEST(Events, NextVolumeBoxWaitsForAKey) {
    // The key is answered by OnKey, which keeps the screen while the box is up.
    ScriptRun r("k");
    // The box is gone again once raise_change_volume returns. OnKey runs while it is still up, so
    // it saves the screen to slot 3, and a second script brings it back for the checks.
    r.script("PROC OnKey\nSAVESCR 3\nENDP\n");
    strcpy(r.s.events.archive_name, "SETUP.Z00");
    installer::raise_change_volume(r.s, 0);
    r.script("RESTSCR 3\n");
    EXPECT_NE(r.row(12).find("Insert disk with SETUP.Z00"), std::string::npos) << r.row(12);
    EXPECT_NE(r.row(11).find(" Next volume "), std::string::npos);
    // The box is black on light grey, unlike the white on red of the error box.
    EXPECT_EQ(r.attr(40, 12), 0x70);
}

TEST(Events, ABoxStillWaitingWhenTheProgramEndsStaysOnTheLastScreen) {
    // The three boxes that wait for a key, reached in different ways: by a script line, by a
    // volume change and by a device error.
    enum class Box { unknown_command, next_volume, hardware_error };
    struct Case {
        const char* what;
        Box box;
        const char* keys;
        const char* shown;  // on row 12 or 13 afterwards
        int exit_code;
    };
    const Case cases[] = {
        {"unknown command, EXIT in OnKey", Box::unknown_command, "x", "Unknown command: BOGUS", 5},
        {"next volume, end of input", Box::next_volume, "", "Insert disk with SETUP.Z00", 9},
        {"hardware error, EXIT in OnKey", Box::hardware_error, "x", "Error: drive not ready on drive A:", 5},
        {"hardware error, end of input", Box::hardware_error, "", "Error: drive not ready on drive A:", 9},
    };
    // With "x" the key reaches OnKey, whose EXIT gives 5; with no keys the wait meets the end of
    // the input and gives 9. Either way the box must not be taken down, so that the user can still
    // read it.
    for (const Case& c : cases) {
        ScriptRun r(c.keys);
        const std::string on_key = "PROC OnKey\nEXIT 5\nENDP\n";
        switch (c.box) {
        case Box::unknown_command:
            r.script(on_key + "BOGUS\n");
            break;
        case Box::next_volume:
            r.script(on_key);
            strcpy(r.s.events.archive_name, "SETUP.Z00");
            installer::raise_change_volume(r.s, 0);
            break;
        case Box::hardware_error:
            r.script(on_key);
            // Device error 2 on drive number 0, which the message shows as A:.
            installer::critical_error_handler(r.s, 2, true, 0);
            break;
        }
        EXPECT_TRUE(r.s.ending) << c.what;
        EXPECT_EQ(r.s.exit_code, c.exit_code) << c.what;
        // The boxes put their text on different rows, so both are searched together.
        EXPECT_NE((r.row(12) + r.row(13)).find(c.shown), std::string::npos)
            << c.what << ":\n" << r.row(12) << "\n" << r.row(13);
    }
}

TEST(Events, CtrlBreak) {
    // Without OnKey nothing happens; with one that exits on key 3, exit 9.
    ScriptRun quiet;
    // A script without OnKey: the break has nothing to call and must not set ending.
    quiet.script("X = 1\n");
    installer::on_break(quiet.s);
    EXPECT_FALSE(quiet.s.ending);

    ScriptRun r;
    r.script("PROC OnKey\nIF Par1 = 3\nEXIT 9\nENDIF\nENDP\n");
    installer::on_break(r.s);
    EXPECT_TRUE(r.s.ending);
    EXPECT_EQ(r.s.exit_code, 9);
}

TEST(Events, SecondCtrlBreakWhileTheFirstIsHandledEndsTheProgram) {
    // SIGINT is noted and handled at the next key read; the OnKey procedure
    // then sends another one and reads a key.
    platform::set_signal_policy(platform::Signal::interrupt, platform::SignalPolicy::defer);
    // This must come before raise, because by default SIGINT would end the test program itself.
    ScriptRun r("abc");
    r.s.programs_allowed = true;
    raise(SIGINT);
    // The first GETKEY finds the noted signal and calls OnKey with 3. The shell that SYSTEM starts
    // then signals its parent, this process. The GETKEY inside OnKey finds that second break and
    // ends the program with 9, although "abc" is still unread.
    r.script(
        "A = GETKEY\n"
        "PROC OnKey\n"
        "IF Par1 = 3\n"
        "SYSTEM \"kill -INT $PPID\"\n"
        "K = GETKEY\n"
        "ENDIF\n"
        "ENDP\n");
    EXPECT_TRUE(r.s.ending);
    EXPECT_EQ(r.s.exit_code, 9);
}

TEST(Events, EventWithoutRoomOnTheCallStackTakesItsDefault) {
    // Thirty-one nested CALLs leave one entry; the OnKey of the GETKEY at
    // the bottom cannot run, and the key passes.
    std::string text = "CALL P1\nBack = 1\nINSTALL\nPROC OnKey\nPar1 = -1\nENDP\n";
    // P1 to P30 each call the next one, and P31 reads the key.
    for (int i = 1; i <= 31; ++i) {
        text += "PROC P" + std::to_string(i) + "\n";
        text += i < 31 ? "CALL P" + std::to_string(i + 1) + "\n" : "K = GETKEY\n";
        text += "ENDP\n";
    }
    ScriptRun r("q");
    r.script(text);
    // OnKey would have dropped the key by setting Par1 to -1. The q arriving as 113 shows that it
    // did not run.
    EXPECT_EQ(r.var("K"), "113");
    // Set only after all the nested calls have returned, so the call stack was unwound properly.
    EXPECT_EQ(r.var("Back"), "1");
}

TEST(Events, EndOfInputWhereAKeyIsNeededEndsWithNine) {
    // The four commands that wait for a key. DELAY 0 belongs here because it has no time limit: it
    // waits until a key comes.
    const char* const scripts[] = {
        "K = GETKEY\n",
        "M = MENU 10, 5, WHITE, BLUE, 1, T, a\n",
        "I = INPUT 15, 1, V, \"\", 10\n",
        "DELAY 0\n",
    };
    for (const char* text : scripts) {
        ScriptRun r;
        r.script(std::string(text) + "After = 1\n");
        EXPECT_TRUE(r.s.ending) << text;
        EXPECT_EQ(r.s.exit_code, 9) << text;
        // The script stops at the waiting command, so the line behind it must not run.
        EXPECT_EQ(r.var("After"), "<unset>") << text;
    }
}

} // namespace
