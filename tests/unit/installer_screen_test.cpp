// installer_screen_test.cpp - the drawing and input primitives: frames and
// lines, windows with margin, title and shadow, message boxes, the wait for a
// key or click, the line editor, and the two small utilities.
#include <gtest/gtest.h>

#include <string>

#include "installer/progress.h"
#include "installer/text_console.h"
#include "tests/support/streams.h"
#include "tests/unit/installer_fixture.h"

using namespace installer_test;

namespace {

// A frame whose left and right columns are equal becomes a vertical line, and one whose top and
// bottom rows are equal a horizontal one. The single cell meets both conditions and is expected as
// the vertical character, so the column test decides. The last argument selects double lines, here
// 0xCD instead of the single 0xB3.
TEST(Primitives, FrameLinesAndSingleCell) {
    ScriptRun r;
    installer::draw_frame(r.s, 5, 2, 5, 4, 7, 0, false);     // vertical line, rows 2..4
    installer::draw_frame(r.s, 10, 6, 14, 6, 7, 0, true);    // horizontal line, columns 10..14
    installer::draw_frame(r.s, 20, 8, 20, 8, 7, 0, false);   // one cell
    EXPECT_EQ(r.ch(5, 1), ' ');
    EXPECT_EQ(r.ch(5, 2), 0xB3);
    EXPECT_EQ(r.ch(5, 4), 0xB3);
    EXPECT_EQ(r.ch(5, 5), ' ');
    // Columns 9 to 15 take in one blank on each side, so a line one cell too long at either end
    // would fail here.
    EXPECT_EQ(r.row(6, 9, 15), " \xCD\xCD\xCD\xCD\xCD ");
    EXPECT_EQ(r.ch(20, 8), 0xB3);
    EXPECT_EQ(r.ch(20, 7), ' ');
}

TEST(Primitives, MonochromeColours) {
    ScriptRun r("", false);
    // An attribute holds the background in its high four bits and the foreground in its low four.
    // Without colour, black on grey stays as reverse video, 0x70, while 15 on 4, which would be
    // 0x4F in colour, falls back to 0x07.
    installer::set_colours(r.s, 0, 7);
    EXPECT_EQ(r.s.text_attribute, 0x70);
    installer::set_colours(r.s, 15, 4);
    EXPECT_EQ(r.s.text_attribute, 0x07);
    // No margin and no shadow; colours forced to grey on black.
    platform::screen_blank(r.screen, platform::whole_screen, 0x2A);
    installer::open_window(r.s, 10, 5, 20, 8, 15, 1, "T");
    EXPECT_EQ(r.attr(10, 5), 0x07);
    EXPECT_EQ(r.attr(15, 6), 0x07);
    // 0x2A is the fill from before the window opened. Finding it beside and below the frame shows
    // that nothing was painted there; in a colour run these three cells belong to the margin or
    // the shadow.
    EXPECT_EQ(r.attr(9, 6), 0x2A);
    EXPECT_EQ(r.attr(24, 6), 0x2A);
    EXPECT_EQ(r.attr(12, 10), 0x2A);
}

TEST(Primitives, OpenWindowTitleMarginAndShadow) {
    ScriptRun r;
    platform::screen_blank(r.screen, platform::whole_screen, 0x2A);
    installer::open_window(r.s, 10, 5, 20, 8, 15, 1, "Title");
    // The title gets a space on each side and is centred in the top border: 7 of the 11 columns
    // are text, which leaves two border characters at each end.
    EXPECT_EQ(r.row(5, 10, 20), "\xC9\xCD Title \xCD\xBB");
    EXPECT_EQ(r.attr(10, 5), 0x1F);
    // The margin reaches 3 columns and 1 row beyond the frame, so it covers columns 7 to 23 and
    // rows 4 to 9. The shadow adds columns 24 and 25 and row 10, where it starts at column 10, not
    // at the margin's left edge.
    EXPECT_EQ(r.attr(7, 4), 0x17);     // the margin, cleared in the background
    EXPECT_EQ(r.attr(23, 9), 0x17);
    EXPECT_EQ(r.attr(24, 5), 0x08);    // the shadow keeps the character
    EXPECT_EQ(r.attr(25, 9), 0x08);
    EXPECT_EQ(r.attr(10, 10), 0x08);
    EXPECT_EQ(r.attr(26, 10), 0x2A);
    EXPECT_EQ(r.attr(9, 10), 0x2A);
    // The cursor is left in the frame's own left column, one row below the top border.
    EXPECT_EQ(installer::where_x(r.s), 10);
    EXPECT_EQ(installer::where_y(r.s), 6);

    // With its two spaces this title needs 18 columns and the frame has 6. The text is expected
    // from column 1 of the row, not centred around the frame.
    installer::open_window(r.s, 40, 15, 45, 17, 15, 1, "A title too long");
    EXPECT_EQ(r.row(15, 1, 18), " A title too long ");
    // An empty title leaves the border unbroken, without the two spaces.
    installer::open_window(r.s, 60, 15, 65, 17, 15, 1, "");
    EXPECT_EQ(r.row(15, 60, 65), "\xC9\xCD\xCD\xCD\xCD\xBB");
}

TEST(Primitives, WindowsAtTheEdgeAreClipped) {
    ScriptRun r;
    platform::screen_blank(r.screen, platform::whole_screen, 0x2A);
    // The margin of this window would run from column -1 to 82 and from row 0 to 26. Only the part
    // on the 80 by 25 screen may be drawn, with the frame itself whole.
    installer::open_window(r.s, 2, 1, 79, 25, 15, 1, "Edge");
    EXPECT_EQ(r.attr(1, 1), 0x17);
    EXPECT_EQ(r.ch(2, 1), 0xC9);
    EXPECT_EQ(r.ch(79, 25), 0xBC);
    EXPECT_EQ(r.attr(80, 25), 0x17);
}

TEST(Primitives, CenteredWindowGeometry) {
    ScriptRun r;
    // Width 20 leaves 30 columns on each side, hence columns 31 to 50. Height 5 is the distance
    // between the borders, so the frame takes six rows, 10 to 15.
    installer::centered_window(r.s, 20, 5, 15, 1, "");
    EXPECT_EQ(r.ch(31, 10), 0xC9);
    EXPECT_EQ(r.ch(50, 15), 0xBC);
    EXPECT_EQ(r.ch(31, 16), ' ');
}

TEST(Primitives, MessageBoxRestoresUnlessTheSchemeKeepsIt) {
    // One key for each of the two boxes, since each waits before it returns.
    ScriptRun r("ab");
    installer::write_string(r.s, "before");
    installer::message_box(r.s, "Error", "Gone", 4, 0);
    EXPECT_EQ(r.row(12), std::string(80, ' '));
    EXPECT_EQ(r.row(1, 1, 6), "before");
    // Adding 1000 to the scheme keeps the box on the screen; the colours are still those of scheme
    // 4, a background of 4 in 0x4F.
    installer::message_box(r.s, "Error", "Kept", 1004, 0);
    EXPECT_NE(r.row(12).find("Kept"), std::string::npos);
    EXPECT_EQ(r.attr(40, 12), 0x4F);
}

TEST(Primitives, WaitKeyOrClick) {
    // A key waiting before the call ends it at once and is consumed; the
    // entry Ctrl-Break leaves (code 0) does not end it.
    ScriptRun r(ext(0) + "x" + "y");
    installer::wait_key_or_click(r.s, 0);
    EXPECT_EQ(r.ticks(), 0);
    EXPECT_EQ(installer::get_key(r.s), 'y');

    // A time-out runs out, also at the end of the input.
    ScriptRun t;
    installer::wait_key_or_click(t.s, 10);
    // The wait ends on the first tick past the limit, so 10 takes 11 ticks.
    EXPECT_EQ(t.ticks(), 11);
    EXPECT_FALSE(t.s.ending);

    // A right click ends it too.
    ScriptRun c(click(3, 3, 2) + "z");
    installer::wait_key_or_click(c.s, 0);
    EXPECT_EQ(installer::get_key(c.s), 'z');
}

// A run whose screen is the terminal backend's, without a terminal: what it
// sends goes to standard output, which the test captures.
struct TerminalRun : ScriptRun {
    TerminalRun() {
        platform::screen_detail::reset_screen(screen, platform::ScreenBackend::terminal);
        screen.view.rows = platform::screen_rows;
        screen.view.columns = platform::screen_columns;
    }
};

TEST(Primitives, TheScreenReachesTheTerminalWhileWorkGoesOn) {
    // A second of work, a piece of an entry every 10 ms: the box reaches
    // the terminal between 4 and 10 times, not only at the end.
    TerminalRun r;
    installer::InstallSettings& b = r.s.settings;
    b.bar_enabled = true;
    b.bar_column = 5;
    b.bar_row = 10;
    b.bar_width = 20;
    std::snprintf(r.s.run.archive.name, sizeof r.s.run.archive.name, "A.TXT");
    r.s.run.archive.entry.unpacked_size = 100;
    testing_support::CapturedStdout out;
    installer::draw_progress_box(r.s);
    int flushes = 0;
    int64_t last = r.s.video.flushed_at_ms;
    for (int i = 1; i <= 100; ++i) {
        r.clock.simulated_ms += 10;
        r.s.run.written = uint32_t(i);
        installer::update_progress(r.s);
        if (r.s.video.flushed_at_ms != last) ++flushes;
        last = r.s.video.flushed_at_ms;
    }
    std::string sent = out.take();
    EXPECT_GE(flushes, 4);
    EXPECT_LE(flushes, 10);
    EXPECT_NE(sent.find("A.TXT"), std::string::npos);
}

TEST(Primitives, TheScreenReachesTheTerminalBeforeEveryWait) {
    // Each of these waits; what the script drew is on the terminal by then.
    for (const char* wait : {"SOUND 440, 100", "DELAY 100", "K = GETKEY"}) {
        TerminalRun r;
        testing_support::CapturedStdout out;
        r.script(std::string("TEXT \"drawn first\"\n") + wait + "\n");
        std::string sent = out.take();
        EXPECT_NE(sent.find("drawn first"), std::string::npos) << wait;
    }
}

TEST(Primitives, InputLineEditing) {
    struct Case {
        const char* what;
        std::string keys;
        int result;
        const char* text;
    };
    // The default has 6 characters and the cursor starts behind them in insert mode. The first key
    // decides: a character discards the default, an editing key keeps it. In "left and right" the
    // cursor goes from 6 to 4, "-" gives C:\A-PP, and after one step right "+" lands before the
    // last P. Cancelling returns 0 but leaves what was typed in the buffer.
    const Case cases[] = {
        {"enter keeps the default", enter, 1, "C:\\APP"},
        {"a character replaces it", "D:" + enter, 1, "D:"},
        {"an arrow first edits it", end_key + "\\X" + enter, 1, "C:\\APP\\X"},
        {"home then insert", home + "Z" + enter, 1, "ZC:\\APP"},
        {"overwrite mode", home + insert + "XY" + enter, 1, "XY\\APP"},
        {"backspace and delete", end_key + "\b\b" + home + del + enter, 1, ":\\A"},
        {"left and right", left + left + "-" + right + "+" + enter, 1, "C:\\A-P+P"},
        {"esc cancels", "abc" + esc, 0, "abc"},
        {"ctrl-c cancels", "\x03", 0, "C:\\APP"},
        {"left click cancels", click(50, 20), 0, "C:\\APP"},
        {"right click accepts", "ab" + click(50, 20, 2), 1, "ab"},
        {"the field holds 10", "0123456789ABC" + enter, 1, "0123456789"},
        {"full field, insert, replaces", "0123456789" + home + "X" + enter, 1, "X123456789"},
    };
    for (const Case& c : cases) {
        ScriptRun r(c.keys);
        installer::goto_xy(r.s, 5, 3);
        char buffer[installer::longest_input + 1];
        int result = installer::input_line(r.s, buffer, "C:\\APP", 10, 15, 1);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_STREQ(buffer, c.text) << c.what;
        // A cancelled line is only a result for the caller; it must not end the script.
        EXPECT_FALSE(r.s.ending) << c.what;
    }
}

TEST(Primitives, InputLineShowsOnlyWhatItHolds) {
    ScriptRun r("ab" + end_key + "\b" + enter);
    installer::goto_xy(r.s, 5, 3);
    char buffer[installer::longest_input + 1];
    installer::input_line(r.s, buffer, "a long default text", 8, 15, 1);
    EXPECT_STREQ(buffer, "a");
    // The field covers columns 5 to 12. The rest of the default must be erased from it, and column
    // 13 must keep its old attribute.
    EXPECT_EQ(r.row(3, 5, 13), "a        ");
    EXPECT_EQ(r.attr(12, 3), 0x1F);
    EXPECT_EQ(r.attr(13, 3), 0x07);

    // A default longer than the field is cut to it.
    ScriptRun d(enter);
    // From column 75 only 6 columns remain, so the field of 10 shrinks to 6 and neither text nor
    // colour wraps to row 4.
    installer::goto_xy(d.s, 75, 3);
    installer::input_line(d.s, buffer, "0123456789", 10, 15, 1);
    EXPECT_STREQ(buffer, "012345");
    EXPECT_EQ(d.row(3, 75, 80), "012345");
    EXPECT_EQ(d.row(4), std::string(80, ' '));
}

TEST(Primitives, InputLineOfNoCharactersTakesNoTyping) {
    ScriptRun r("ab" + enter);
    char buffer[installer::longest_input + 1];
    // Enter still accepts a field of length 0, but the default is cut to nothing and typed
    // characters are dropped.
    EXPECT_EQ(installer::input_line(r.s, buffer, "default", 0, 15, 1), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(r.row(1, 1, 3), "   ");
}

TEST(Primitives, PercentAndFileName) {
    // A total of zero gives 0 instead of a division, and a part above the total stops at 100. In
    // the last case part times 100 exceeds 32 bits, and 95.2 is cut to 95.
    EXPECT_EQ(installer::percent_of(5, 0), 0);
    EXPECT_EQ(installer::percent_of(7, 5), 100);
    EXPECT_EQ(installer::percent_of(20000, 40000), 50);
    EXPECT_EQ(installer::percent_of(2000000000, 2100000000), 95);
    // The name starts after the last backslash or colon; without either, the whole string is the
    // name.
    EXPECT_STREQ(installer::file_name_part("C:\\DIR\\FILE.EXT"), "FILE.EXT");
    EXPECT_STREQ(installer::file_name_part("A:FILE"), "FILE");
    EXPECT_STREQ(installer::file_name_part("FILE"), "FILE");
}

} // namespace
