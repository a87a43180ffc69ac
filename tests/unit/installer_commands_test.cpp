// installer_commands_test.cpp - the script commands on the headless screen:
// the cells and attributes of the rows that matter, the values stored and
// the settings changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "installer/settings.h"
#include "tests/support/files.h"
#include "tests/unit/installer_fixture.h"

using namespace installer_test;

namespace {

// Joins the masks with a bar behind each one, so that the borders between masks show in the
// comparison; an empty list gives an empty string. next_mask moves the position in at forward
// until it returns null.
std::string masks(const installer::MaskList& list) {
    std::string all;
    size_t at = 0;
    while (const char* m = installer::next_mask(list, &at)) all += std::string(m) + "|";
    return all;
}

TEST(Commands, TextWritesLiterallyAndWrapsInTheWindow) {
    ScriptRun r;
    // The window is 5 cells wide and 3 rows high, so "abcdefgh" breaks after "abcde" and goes on
    // in row 6. The doubled backslash in C++ leaves \n for the script to interpret.
    r.script(
        "TEXT \"100% %s %d\"\n"
        "WINDOW 11, 5, 15, 7\n"
        "SETCOLOR YELLOW, BLUE\n"
        "TEXT \"abcdefgh\", \"\\nX\"\n"
        "TEXT Y\n");
    EXPECT_EQ(r.row(1, 1, 11), "100% %s %d ");
    EXPECT_EQ(r.row(5, 11, 15), "abcde");
    EXPECT_EQ(r.row(6, 11, 15), "fgh  ");
    // The escape \n is LF then CR; the next TEXT goes on at the stored cursor.
    EXPECT_EQ(r.row(7, 11, 15), "XY   ");
    // Attributes are background * 16 + foreground: blue 1 and yellow 14 give 0x1E.
    EXPECT_EQ(r.attr(11, 5), 0x1E);
    // The stored cursor counts from the window's corner, not the screen's: behind X and Y in the
    // third window row it is at column 3, row 3.
    EXPECT_EQ(r.s.view.cursor_column, 3);
    EXPECT_EQ(r.s.view.cursor_row, 3);
    // Between commands the whole screen is the window again.
    EXPECT_EQ(r.screen.window.left, 0);
    EXPECT_EQ(r.screen.window.right, 79);
}

TEST(Commands, GotoxyOutsideTheWindowLeavesTheCursorWhereItWas) {
    // Column, row or both outside the window of 11 x 3 cells.
    for (const char* position : {"30, 1", "5, 30", "0, 2", "5, 0", "-2147483648, 2", "12, 4"}) {
        ScriptRun r;
        // The "a" lands on window cell (3, 2), which is screen cell (12, 11), and leaves the
        // cursor right behind it. If the second GOTOXY is ignored, "b" must follow directly.
        r.script(std::string("WINDOW 10, 10, 20, 12\nGOTOXY 3, 2\nTEXT a\nGOTOXY ") + position +
                 "\nTEXT b\n");
        EXPECT_EQ(r.row(11, 10, 20), "  ab       ") << position;
        // An empty first row shows that a bad position is not pulled to the nearest cell inside
        // the window either.
        EXPECT_EQ(r.row(10, 10, 20), std::string(11, ' ')) << position;
    }
    // The position is stored as given, and the next one inside the window
    // moves the cursor again.
    ScriptRun r;
    // A second script on the same ScriptRun goes on with the view the first one left, so the
    // stored position can be checked between the two.
    r.script("GOTOXY 5, 30\n");
    EXPECT_EQ(r.s.view.cursor_column, 5);
    EXPECT_EQ(r.s.view.cursor_row, 30);
    r.script("GOTOXY 7, 3\nTEXT b\n");
    EXPECT_EQ(r.ch(7, 3), 'b');
}

TEST(Commands, WindowOfTheMostNegativeNumbersIsIgnored) {
    // Bottom and right of -2147483648: nothing may be taken from them
    // before they are found off the screen.
    ScriptRun r;
    // Both windows are ignored, so the GOTOXY positions count from the screen's corner: x at
    // column 3 and y at column 5 of row 24.
    r.script("WINDOW 1, 1, -2147483648, -2147483648\nGOTOXY 3, 24\nTEXT x\n"
             "WINDOW -2147483648, -2147483648, 1, 1\nGOTOXY 5, 24\nTEXT y\n");
    EXPECT_EQ(r.row(24, 1, 6), "  x y ");
}

TEST(Commands, CtextCentresOnTheWindowRow) {
    ScriptRun r;
    // The two arguments are joined before centring: 7 characters on 80 columns leave 73, half of
    // that is 36, so the text starts at column 37.
    r.script("GOTOXY 1, 3\nCTEXT \"Centre\", \"d\"\nWINDOW 1, 5, 5, 6\nCTEXT toolong\n");
    EXPECT_EQ(r.row(3, 37, 43), "Centred");
    // Wider than the window: the move is ignored and the text starts at the cursor.
    EXPECT_EQ(r.row(5, 1, 5), "toolo");
    EXPECT_EQ(r.row(6, 1, 5), "ng   ");
}

TEST(Commands, WindowOutsideTheScreenLeavesTheWholeScreen) {
    ScriptRun r;
    // Column 90 is off the screen. Were the window cut to fit instead of ignored, row 20 would lie
    // outside its three rows and the x would land elsewhere.
    r.script("WINDOW 70, 1, 90, 3\nGOTOXY 75, 20\nTEXT x\n");
    EXPECT_EQ(r.ch(75, 20), 'x');
}

TEST(Commands, ClrscrClearsAndFillsWithoutScrolling) {
    ScriptRun r;
    // A number is taken as a character code (176 is 0xB0), a string gives the character itself,
    // and no argument clears to blanks. The first window includes the screen's last cell, where
    // ordinary output could scroll the screen.
    r.script(
        "TEXT top\n"
        "SETCOLOR 15, 4\n"
        "WINDOW 71, 24, 80, 25\n"
        "CLRSCR 176\n"
        "WINDOW 1, 10, 3, 10\n"
        "CLRSCR \"*\"\n"
        "WINDOW 1, 12, 3, 12\n"
        "CLRSCR\n");
    EXPECT_EQ(r.row(1, 1, 3), "top");  // nothing scrolled
    EXPECT_EQ(r.row(24, 71, 80), std::string(10, '\xB0'));
    EXPECT_EQ(r.row(25, 71, 80), std::string(10, '\xB0'));
    EXPECT_EQ(r.attr(80, 25), 0x4F);
    EXPECT_EQ(r.row(10, 1, 4), "*** ");
    // A plain CLRSCR also paints the current colours: white 15 on red 4 is 0x4F.
    EXPECT_EQ(r.attr(2, 12), 0x4F);
}

TEST(Commands, BoxDrawsTheOutlineInItsStyle) {
    ScriptRun r;
    // Without a style the outline is drawn in single lines; "double" as the last argument selects
    // the double ones.
    r.script("BOX 2, 2, 5, 4, WHITE, BLUE\nBOX 77, 23, 80, 25, 14, 0, double\n");
    EXPECT_EQ(r.row(2, 2, 5), "\xDA\xC4\xC4\xBF");
    EXPECT_EQ(r.row(3, 2, 5), "\xB3  \xB3");
    EXPECT_EQ(r.row(4, 2, 5), "\xC0\xC4\xC4\xD9");
    EXPECT_EQ(r.attr(2, 2), 0x1F);
    // The corner in the screen's last cell does not scroll the screen.
    EXPECT_EQ(r.row(25, 77, 80), "\xC8\xCD\xCD\xBC");
    // The first box's corner is read again after the second box: a scroll would have moved it up
    // to row 1.
    EXPECT_EQ(r.row(2, 2, 2), "\xDA");
}

TEST(Commands, MessageCentresItsWindowAndLines) {
    ScriptRun r;
    r.script("MESSAGE 15, 4, Setup, \"Copying files\", done\n");
    // Longest text 13 + 6 = 19: frame columns 32..49; height 3: rows 11..14.
    EXPECT_EQ(r.row(11, 32, 49), "\xC9\xCD\xCD\xCD\xCD\xCD Setup \xCD\xCD\xCD\xCD\xBB");
    EXPECT_EQ(r.row(12, 32, 49), "\xBA  Copying files \xBA");
    EXPECT_EQ(r.row(13, 32, 49), "\xBA      done      \xBA");
    EXPECT_EQ(r.row(14, 32, 49), "\xC8" + std::string(16, '\xCD') + "\xBC");
    EXPECT_EQ(r.attr(40, 12), 0x4F);
    // The painted window is wider than its frame: the frame ends at column 49, the margin still
    // covers column 52, and the shadow starts at 53.
    EXPECT_EQ(r.attr(52, 12), 0x47);  // the margin, in the window's background
    EXPECT_EQ(r.attr(53, 12), 0x08);  // the shadow
}

TEST(Commands, SaveAndRestoreScreenWithTheTextState) {
    ScriptRun r;
    // SAVESCR without a number uses slot 1. Restoring it brings back the cursor and colours along
    // with the cells, so "kept" is written over the place of "gone" in yellow on blue.
    r.script(
        "SETCOLOR YELLOW, BLUE\n"
        "SAVESCR\n"
        "SETCOLOR WHITE, BLACK\n"
        "TEXT gone\n"
        "RESTSCR 17\n"      // slot 1 again
        "TEXT kept\n"
        "SAVESCR 16\n"
        "RESTSCR 15\n");    // an empty slot: nothing
    EXPECT_EQ(r.row(1, 1, 4), "kept");
    EXPECT_EQ(r.attr(1, 1), 0x1E);
    // Slots are numbered from 1 in scripts and from 0 in the array: SAVESCR 16 fills index 15, and
    // RESTSCR 15 looks at index 14 without creating anything there.
    EXPECT_NE(r.s.slots[15].cells, nullptr);
    EXPECT_EQ(r.s.slots[14].cells, nullptr);
    // Number 0 means the first slot, as 1 does, and higher numbers wrap after 16. For -1, read as
    // 65535, the index is 65534 modulo 16, which is 14.
    EXPECT_EQ(installer::slot_index(0), 0);
    EXPECT_EQ(installer::slot_index(17), 0);
    EXPECT_EQ(installer::slot_index(-1), 14);  // 65535
}

TEST(Commands, DelayWaitsItsTicksUnlessAKeyComes) {
    ScriptRun r;
    r.script("DELAY 1000\n");
    // At about 18.2 clock ticks a second, 1000 ms is a little over 18 ticks, so the full wait must
    // show 19 or 20. The shorter waits below must stay under 19.
    EXPECT_GE(r.ticks(), 19);
    EXPECT_LE(r.ticks(), 20);
    ScriptRun k("x");
    k.script("DELAY 1000\nK = GETKEY\n");
    EXPECT_LT(k.ticks(), 19);
    EXPECT_TRUE(k.s.ending);       // the key was taken by DELAY; GETKEY met the end
    EXPECT_EQ(k.s.exit_code, 9);
    // A mouse click ends the wait just as a key does.
    ScriptRun c(click(5, 5));
    c.script("DELAY 1000\n");
    EXPECT_LT(c.ticks(), 19);
}

TEST(Commands, SoundKeepsItsDurations) {
    ScriptRun r("x");
    // The arguments are pairs of tone and duration: 300 + 200 gives 500 ms. The last 880 has no
    // duration and adds no time.
    r.script("SOUND 440, 300, 0, 200, 880\nK = GETKEY\n");
    EXPECT_EQ(platform::clock_ms(r.clock), 500);
    // The x typed beforehand is still there for GETKEY, as 120.
    EXPECT_EQ(r.var("K"), "120");  // keys do not end a tone
}

TEST(Commands, MenuChoices) {
    struct Case {
        const char* what;
        std::string keys;
        const char* result;
    };
    // The result is the item's number from 1, or 0 when the menu is left without a choice. The
    // frame's top is on row 5, so item 1 is on row 6 and a click on row 7 gives 2.
    const Case cases[] = {
        {"enter", enter, "1"},
        {"esc", esc, "0"},
        {"ctrl-c", "\x03", "0"},
        {"down", down + enter, "2"},
        {"up wraps", up + enter, "3"},
        {"down wraps", down + down + down + enter, "1"},
        {"end then home", end_key + home + enter, "1"},
        {"other keys", "x" + end_key + enter, "3"},
        {"click on item 2", click(13, 7), "2"},
        {"click outside", click(40, 20), "0"},
    };
    for (const Case& c : cases) {
        ScriptRun r(c.keys);
        r.script("Choice = MENU 10, 5, WHITE, BLUE, 1, Setup, Full, Minimal, None\n");
        EXPECT_EQ(r.var("Choice"), c.result) << c.what;
        // Ctrl-C inside a menu cancels the menu only; the script goes on.
        EXPECT_FALSE(r.s.ending) << c.what;
    }
}

TEST(Commands, MenuDrawing) {
    ScriptRun r(down + enter);
    // The menu's position counts from the window's corner: 3 + 8 - 1 = 10 and 2 + 4 - 1 = 5. The
    // frame takes the widest item plus 4 columns, so it spans 10 to 20.
    r.script("WINDOW 3, 2, 70, 20\nChoice = MENU 8, 4, WHITE, BLUE, 1, Setup, Full, Minimal\n");
    // Column 8, row 4 of the window is screen (10, 5); width 7 ("Minimal").
    EXPECT_EQ(r.row(5, 10, 20), "\xC9\xCD Setup \xCD\xBB");
    EXPECT_EQ(r.row(6, 10, 20), "\xBA Full    \xBA");
    EXPECT_EQ(r.row(7, 10, 20), "\xBA Minimal \xBA");
    EXPECT_EQ(r.attr(12, 6), 0x1F);
    EXPECT_EQ(r.attr(12, 7), 0x0F);  // the selected item, white on black
    EXPECT_EQ(r.var("Choice"), "2");

    // The monochrome menu ignores the script's colours: the selected item is black on light grey
    // (0x70), the other light grey on black (0x07).
    ScriptRun mono(enter, false);
    mono.script("Choice = MENU 10, 5, WHITE, BLUE, 1, Setup, Full, Minimal\n");
    EXPECT_EQ(mono.attr(12, 6), 0x70);
    EXPECT_EQ(mono.attr(12, 7), 0x07);
}

TEST(Commands, MenuWithoutItemsOrWithABadDefault) {
    ScriptRun r(enter);
    // The first menu has a title but no items and stores nothing; the second has three items and a
    // default of 4 and stores 0.
    r.script("A = MENU 10, 5, WHITE, BLUE, 1, Title\nB = MENU 10, 5, WHITE, BLUE, 4, Setup, Full, Minimal\n");
    EXPECT_EQ(r.var("A"), "<unset>");
    EXPECT_EQ(r.var("B"), "0");
    EXPECT_EQ(r.row(5), std::string(80, ' '));  // nothing drawn
}

TEST(Commands, GetkeyGivesCharacterAndExtendedCodes) {
    ScriptRun r("a" + up + ext(59));
    r.script("A = GETKEY\nB = GETKEY\nC = GETKEY\n");
    // An ordinary key gives its character code. An extended key gives 256 plus its scan code: up
    // is 256 + 72 = 328, scan code 59 gives 315.
    EXPECT_EQ(r.var("A"), "97");
    EXPECT_EQ(r.var("B"), "328");
    EXPECT_EQ(r.var("C"), "315");
}

TEST(Commands, InputStoresTheTextAndTheAnswer) {
    // The first three letters and Enter answer the first INPUT, Esc the second. Typing at once
    // replaces the whole default text instead of adding to it.
    ScriptRun r("new" + enter + esc);
    r.script(
        "GOTOXY 5, 3\n"
        "Ok = INPUT 15, 1, Dir, \"C:\\APP\", 10\n"
        "Again = INPUT 15, 1, Dir, \"other\", 10\n");
    EXPECT_EQ(r.var("Ok"), "1");
    EXPECT_EQ(r.var("Dir"), "new");
    // Esc stores the answer 0 and leaves Dir as it was, although the field on the screen shows the
    // new default.
    EXPECT_EQ(r.var("Again"), "0");
    EXPECT_EQ(r.row(3, 5, 15), "other      ");
    // The field is 10 cells wide, columns 5 to 14, so column 15 keeps the normal attribute.
    EXPECT_EQ(r.attr(14, 3), 0x1F);
    EXPECT_EQ(r.attr(15, 3), 0x07);
}

TEST(Commands, IncludeExcludeOverwriteDefbar) {
    ScriptRun r;
    EXPECT_TRUE(r.s.settings.default_include_pending);
    // This mask stands for the default one. While default_include_pending is set, the script's
    // first INCLUDE replaces it, so "*.*" must be missing from the list below.
    installer::add_include_mask(r.s, "*.*");
    r.script(
        "INCLUDE *.EXE\n"
        "INCLUDE \"*.TXT\", \"Doc\\*.*\"\n"
        "EXCLUDE SETUP.EXE\n"
        "OVERWRITE fresh\n"
        "OVERWRITE YES\n"
        "DEFBAR 15, 1, 14, 8, 10, 20, 100\n");
    // Without quotes *.EXE is read as two masks, "*" and ".EXE"; the quoted masks stay whole.
    EXPECT_EQ(masks(r.s.settings.include_masks), "*|.EXE|*.TXT|Doc\\*.*|");
    EXPECT_EQ(masks(r.s.settings.exclude_masks), "SETUP.EXE|");
    EXPECT_FALSE(r.s.settings.keep_existing);
    // YES changes keep_existing but does not take back the earlier "fresh", which is also accepted
    // in small letters.
    EXPECT_TRUE(r.s.settings.freshen);
    EXPECT_FALSE(r.s.settings.update);
    const installer::InstallSettings& b = r.s.settings;
    EXPECT_TRUE(b.bar_enabled);
    // The requested 100 is cut to 76, because the frame around the bar adds 4 columns and the
    // screen has 80.
    EXPECT_EQ(b.bar_width, 76);
    EXPECT_EQ(b.bar_column, 10);
    EXPECT_EQ(b.bar_row, 20);
    EXPECT_EQ(b.bar_fill_colour, 14);
    EXPECT_EQ(b.bar_empty_colour, 8);

    // INCLUDE and EXCLUDE without arguments empty their lists. OFF after UPDATE leaves update off,
    // and DEFBAR with column 0 leaves the bar off.
    r.script("INCLUDE\nEXCLUDE\nOVERWRITE UPDATE\nOVERWRITE OFF\nDEFBAR 15, 1, 14, 8, 0, 20, 10\n");
    EXPECT_EQ(masks(r.s.settings.include_masks), "");
    EXPECT_EQ(masks(r.s.settings.exclude_masks), "");
    EXPECT_TRUE(r.s.settings.keep_existing);
    EXPECT_FALSE(r.s.settings.update);
    EXPECT_FALSE(r.s.settings.bar_enabled);
}

TEST(Commands, GetdfreeMeasuresTheDestination) {
    ScriptRun r;
    // Drives count from 1 for A:, so 4 is D:. Number 0 means the same as no number: the
    // destination's drive. Setting DestDir in the script changes where the later calls measure.
    r.script("A = GETDFREE 1\nB = GETDFREE\nDestDir = \"C:\\\\no\\\\such\\\\dir\"\n"
             "C = GETDFREE\nD = GETDFREE 4\nE = GETDFREE 0\n");
    // The closing backslash is added to the stored prefix; the script did not write it.
    EXPECT_STREQ(r.s.settings.destination_prefix, "C:\\no\\such\\dir\\");
    EXPECT_EQ(r.var("A"), "-1");
    EXPECT_GT(std::atoll(r.var("B").c_str()), 0);
    EXPECT_GT(std::atoll(r.var("C").c_str()), 0);  // drive C: is the destination's
    EXPECT_EQ(r.var("D"), "-1");
    EXPECT_GT(std::atoll(r.var("E").c_str()), 0);
}

TEST(Commands, OuttextShowsTheBlock) {
    ScriptRun r;
    // Text between ON and OFF is shown, not run: the IF and ENDIF in it are plain words. The first
    // line starts at the cursor, column 3, and the following ones at column 1.
    r.script(
        "GOTOXY 3, 2\r\n"
        "OUTTEXT ON\r\n"
        "\r\n"
        "Line one IF x = y\r\n"
        "\r\n"
        "ENDIF\r\n"
        "OUTTEXT OFF\r\n"
        "After = 1\r\n"
        "OUTTEXT OFF\r\n"
        "GOTOXY 1, 10\r\n"
        "OUTTEXT ANSI ON\r\n"
        "\x1b[1;31mred\x1b[0m\r\n"
        "OUTTEXT ANSI OFF\r\n");
    // Blank lines right behind ON are not in the block; inner ones are.
    EXPECT_EQ(r.row(2, 1, 20), "  Line one IF x = y ");
    EXPECT_EQ(r.row(3, 1, 3), "   ");
    EXPECT_EQ(r.row(4, 1, 5), "ENDIF");
    EXPECT_EQ(r.var("After"), "1");
    EXPECT_EQ(r.row(5), std::string(80, ' '));  // the second OFF has no block
    EXPECT_EQ(r.row(10, 1, 3), "red");
    // The colour sequence is carried out and not printed: bold red is light red on black, 0x0C.
    EXPECT_EQ(r.attr(1, 10), 0x0C);
}

TEST(Commands, ExecAndSystemRunPrograms) {
    testing_support::TempDir dir;
    std::string program = dir / "count.sh";
    // The program returns its argument count as its exit code, so the value EXEC stores shows how
    // the command line was split.
    testing_support::write_file(program, "#!/bin/sh\nexit $#\n");
    testing_support::set_file_mode(program, 0755);
    // The script names paths in DOS form.
    std::string dos = dir.path;
    for (char& c : dos)
        if (c == '/') c = '\\';
    ScriptRun r;
    // The fixture turns programs off, so a test that wants to start one must allow it first.
    r.s.programs_allowed = true;
    std::string escaped;
    // A backslash starts an escape in a script string, so the ones in the path are doubled.
    for (char c : dos + "\\count.sh") escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    // Inside a script string two quotes stand for one, so "two words" stays one argument and the
    // count is 3. A second value of EXEC is passed on as arguments, which makes 1 for /Q.
    r.script("A = EXEC \"" + escaped + " one \"\"two words\"\" three\"\n"
             "B = EXEC \"" + escaped + "\", /Q\n"
             "C = EXEC no_such_program_here\n"
             "SYSTEM \"echo ran > '" + dir.path + "/out'\"\n");
    EXPECT_EQ(r.var("A"), "3");
    EXPECT_EQ(r.var("B"), "1");
    EXPECT_EQ(r.var("C"), "-1");
    EXPECT_EQ(testing_support::read_file(dir / "out"), "ran\n");

    // With programs off the same command gives -1, the value that a program that cannot be found
    // also gives.
    ScriptRun off;
    off.script("A = EXEC \"" + escaped + "\"\n");
    EXPECT_EQ(off.var("A"), "-1");
    ScriptRun too_long;
    too_long.s.programs_allowed = true;
    too_long.script("A = EXEC " + std::string(200, 'a') + ", " + std::string(100, 'b') + "\n");
    EXPECT_EQ(too_long.var("A"), "-1");
}

TEST(Commands, HugeAndReversedCoordinatesStayOnTheScreen) {
    // The Enter keys are for the MENU and INPUT commands below; with an empty input the script
    // would end at the first of them and the rest would go untested.
    ScriptRun r(std::string(20, '\r'));
    r.script(
        "WINDOW -2147483648, 0, 2147483647, 99\n"
        "GOTOXY 2147483647, -2147483648\n"
        "BOX -2147483648, -2147483648, 2147483647, 2147483647, 1, 2\n"
        "BOX 50, 20, 10, 5, 1, 2, D\n"
        "MENU 2147483647, 2147483647, 1, 2, 1, T, a, b\n"
        "MENU -2147483648, -5, 1, 2, 1, T, a, b\n"
        "INPUT 1, 2, V, \"default\", 2147483647\n"
        "INPUT 1, 2, V, \"default\", -5\n"
        "DEFBAR 1, 2, 3, 4, 2147483647, -2147483648, -9\n"
        "MESSAGE 1, 2\n"
        "CLRSCR 2147483647\n"
        "SAVESCR -2147483648\n"
        "RESTSCR 2147483647\n"
        "DELAY -2147483648\n"
        "SOUND 1, -5, 2, 2147483647\n");
    // A width of -9 is raised to 16, the lower limit of the bar width; the upper one, 76, is
    // checked above.
    EXPECT_EQ(r.s.settings.bar_width, 16);
}

} // namespace
