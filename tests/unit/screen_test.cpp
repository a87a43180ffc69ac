// screen_test.cpp - the text screen model on the headless backend, its dump,
// and the terminal backend as a program on a pseudo-terminal meets it.
//
// The terminal tests run the drawing in a child on a pty, answer (or ignore)
// its cursor position report, and compare every byte it sent: the output is
// the backend's whole contract with the terminal.
#include "platform/ansi_text.h"
#include "platform/screen.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using platform::Screen;
using platform::ScreenRect;

namespace {

// Exercises the text screen in two ways. The model tests fill a headless Screen with a known
// pattern, run operations on it and inspect cells, attributes and cursor, including cells that
// must stay untouched. The terminal tests hand a draw function to run_on_pty, which runs it under
// a chosen height, locale and colour setting; the bytes received and the way the child ended are
// then compared with the TerminalCase. Screen coordinates count from 0 and rectangles include both
// edges, while the cursor sequences in the expected output count from 1. screen_write_char leaves
// the cursor in place, so tests move it by hand, whereas screen_put_char and screen_teletype
// advance it.
constexpr uint8_t fill_attribute = 0x4F;

// Every cell '.', attribute 0x4F.
std::unique_ptr<Screen> dotted_screen() {
    auto s = std::make_unique<Screen>();
    platform::screen_open_headless(*s);
    // A cell is two bytes, the character at the even offset and its attribute right after it,
    // hence the step of 2.
    for (size_t i = 0; i < platform::screen_bytes; i += 2) {
        s->cells[i] = '.';
        s->cells[i + 1] = fill_attribute;
    }
    return s;
}

// Both columns are included: left 10 and right 12 give three characters. Bytes come back as
// stored, with no translation to UTF-8.
std::string row_text(const Screen& s, int row, int left, int right) {
    std::string text;
    for (int column = left; column <= right; ++column)
        text += char(platform::screen_char_at(s, row, column));
    return text;
}

bool inside(ScreenRect r, int row, int column) {
    return row >= r.top && row <= r.bottom && column >= r.left && column <= r.right;
}

} // namespace

// Wrapping happens as soon as the last column is filled, not when the next character arrives. With
// the cursor clamped to the corner (3,12), "a" fills that cell, the cursor wraps and the window
// scrolls at once: "a" ends up in row 2, row 3 is blank and the cursor stands at (3,10). Without
// scrolling the cursor returns to the start of the bottom row instead, so after "abcdef" the "gh"
// overwrites "de" and leaves "ghf".
TEST(ScreenModel, TeletypeWrapsAndScrollsInTheWindow) {
    const ScreenRect window = {2, 10, 3, 12};  // 2 rows of 3 columns
    struct Case {
        const char* what;
        bool auto_scroll;
        int row, column;
        std::string text;
        const char* rows[2];
        int end_row, end_column;
    };
    const Case cases[] = {
        {"wraps at the right edge", true, 2, 10, "abcd", {"abc", "d.."}, 3, 11},
        {"scrolls at the bottom", true, 2, 10, "abcdefgh", {"def", "gh "}, 3, 12},
        {"stays on the bottom row without scrolling", false, 2, 10, "abcdefgh", {"abc", "ghf"}, 3, 12},
        {"CR, LF, BS and BEL", true, 2, 10, "ab\bX\r\nY\a", {"aX.", "Y.."}, 3, 11},
        {"BS stops at the left edge", true, 2, 11, "\b\bZ", {"Z..", "..."}, 2, 11},
        {"a cursor above the window starts in it", true, 0, 0, "a", {"a..", "..."}, 2, 11},
        {"a cursor below the window starts in its corner", true, 20, 50, "a", {"..a", "   "}, 3, 10},
        {"control bytes are glyphs", true, 2, 10, "\x1b\x01\t", {"\x1b\x01\t", "..."}, 3, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = dotted_screen();
        ASSERT_TRUE(platform::screen_set_window(*s, window));
        platform::screen_set_auto_scroll(*s, c.auto_scroll);
        s->cursor_row = c.row;
        s->cursor_column = c.column;
        for (char ch : c.text) platform::screen_teletype(*s, uint8_t(ch));
        EXPECT_EQ(row_text(*s, 2, 10, 12), c.rows[0]);
        EXPECT_EQ(row_text(*s, 3, 10, 12), c.rows[1]);
        EXPECT_EQ(s->cursor_row, c.end_row);
        EXPECT_EQ(s->cursor_column, c.end_column);
        // Counted over the whole screen, so a scroll or wrap that leaks past any edge of the
        // window shows up as one number instead of up to 2000 separate failures.
        int outside_changed = 0;
        for (int row = 0; row < platform::screen_rows; ++row)
            for (int column = 0; column < platform::screen_columns; ++column)
                if (!inside(window, row, column) &&
                    (platform::screen_char_at(*s, row, column) != '.' ||
                     platform::screen_attribute_at(*s, row, column) != fill_attribute))
                    ++outside_changed;
        EXPECT_EQ(outside_changed, 0);
        // Teletype output never gives a cell an attribute of its own.
        EXPECT_EQ(platform::screen_attribute_at(*s, 3, 12), fill_attribute);
    }
}

// Six cells take seven characters: "f" fills the corner and scrolls "def" up, then "g" lands in
// column 10. Columns 11 and 12 of the bottom row are never written, so their 0x1E can only come
// from the scroll that blanked them. Teletype output differs here, as it keeps the attribute
// already there. The test relies on scrolling being on after the screen is opened.
TEST(ScreenModel, PutCharGivesCellsAndScrolledRowsItsAttribute) {
    auto s = dotted_screen();
    ASSERT_TRUE(platform::screen_set_window(*s, {2, 10, 3, 12}));
    s->cursor_row = 2;
    s->cursor_column = 10;
    for (char ch : std::string("abcdefg")) platform::screen_put_char(*s, uint8_t(ch), 0x1E);
    EXPECT_EQ(row_text(*s, 2, 10, 12), "def");
    EXPECT_EQ(row_text(*s, 3, 10, 12), "g  ");
    for (int column = 10; column <= 12; ++column) {
        EXPECT_EQ(platform::screen_attribute_at(*s, 2, column), 0x1E);
        EXPECT_EQ(platform::screen_attribute_at(*s, 3, column), 0x1E);
    }
}

TEST(ScreenModel, ScrollAndBlankRectangles) {
    // Each row is filled with its own letter, so moved rows can be told apart.
    struct Case {
        const char* what;
        ScreenRect rect;
        int lines;
        bool down;
        ScreenRect affected;     // the rectangle clipped to the screen
        std::string letters;     // expected per affected row; ' ' blank
    };
    const ScreenRect r = {5, 10, 9, 20};
    const Case cases[] = {
        {"up 2", r, 2, false, r, "HIJ  "},
        {"down 2", r, 2, true, r, "  FGH"},
        {"up by the height blanks", r, 5, false, r, "     "},
        {"down by more than the height blanks", r, 9, true, r, "     "},
        {"0 lines does nothing", r, 0, false, r, "FGHIJ"},
        {"negative lines do nothing", r, -1, true, r, "FGHIJ"},
        {"clipped to the screen", {20, -5, 30, 3}, 1, false, {20, 0, 24, 3}, "VWXY "},
        {"the whole screen", platform::whole_screen, 24, false, platform::whole_screen,
         "Y" + std::string(24, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = std::make_unique<Screen>();
        platform::screen_open_headless(*s);
        for (int row = 0; row < platform::screen_rows; ++row) {
            s->cursor_row = row;
            s->cursor_column = 0;
            // One call fills the row because the count is the full width; the cursor does not
            // move, so it is set again for the next row. Attribute 0x07 marks original cells,
            // against the 0x1F passed to the scroll for blanked ones.
            platform::screen_write_char(*s, uint8_t('A' + row), 0x07, platform::screen_columns);
        }
        if (c.down) platform::screen_scroll_down(*s, c.rect, c.lines, 0x1F);
        else platform::screen_scroll_up(*s, c.rect, c.lines, 0x1F);
        int wrong = 0;
        for (int row = 0; row < platform::screen_rows; ++row) {
            for (int column = 0; column < platform::screen_columns; ++column) {
                // Outside the affected rectangle a cell keeps its row's letter and 0x07. Inside, a
                // moved letter also keeps 0x07, since attributes travel with their characters, and
                // a blank must carry 0x1F.
                char want = char('A' + row);
                uint8_t want_attribute = 0x07;
                if (inside(c.affected, row, column)) {
                    want = c.letters[size_t(row - c.affected.top)];
                    if (want == ' ') want_attribute = 0x1F;
                }
                if (platform::screen_char_at(*s, row, column) != uint8_t(want) ||
                    platform::screen_attribute_at(*s, row, column) != want_attribute) {
                    // Reports the position of the first mismatch alone; the total is checked after
                    // the loops.
                    if (wrong++ == 0) ADD_FAILURE() << "first wrong cell " << row << "," << column;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    auto s = dotted_screen();
    platform::screen_blank(*s, {1, 1, 2, 2}, 0x70);
    EXPECT_EQ(row_text(*s, 1, 0, 3), ".  .");
    EXPECT_EQ(platform::screen_attribute_at(*s, 2, 2), 0x70);
    EXPECT_EQ(row_text(*s, 3, 0, 3), "....");
}

TEST(ScreenModel, RectangleCopyOutAndBack) {
    auto s = std::make_unique<Screen>();
    platform::screen_open_headless(*s);
    // i / 160 is the row number, a row being 80 cells of 2 bytes. i * 7 alone would repeat every
    // 256 bytes, so the row is added to make a copy taken from the wrong place visible.
    for (size_t i = 0; i < platform::screen_bytes; ++i) s->cells[i] = uint8_t(i * 7 + i / 160);
    // A snapshot with cells of its own is needed, because *s is blanked below and then compared
    // with it.
    auto original = std::make_unique<Screen>(*s);

    const ScreenRect r = {3, 4, 5, 9};  // 3 rows of 6 cells
    ASSERT_EQ(platform::screen_rect_bytes(r), 36u);
    // Four bytes more than the 3 * 6 * 2 = 36 the rectangle needs, so that a write past its end
    // hits the 0xEE filler, checked at index 36.
    uint8_t buffer[40];
    memset(buffer, 0xEE, sizeof buffer);
    // One byte short must be refused before anything is written, which the untouched first byte
    // confirms.
    EXPECT_FALSE(platform::screen_copy_out(*s, r, buffer, 35)) << "buffer too small";
    EXPECT_EQ(buffer[0], 0xEE);
    ASSERT_TRUE(platform::screen_copy_out(*s, r, buffer, sizeof buffer));
    EXPECT_EQ(buffer[0], platform::screen_char_at(*s, 3, 4));
    EXPECT_EQ(buffer[1], platform::screen_attribute_at(*s, 3, 4));
    // A row of the rectangle takes 6 * 2 = 12 bytes, so index 12 starts its second row, with no
    // gap for the screen columns outside it.
    EXPECT_EQ(buffer[12], platform::screen_char_at(*s, 4, 4)) << "row by row";
    EXPECT_EQ(buffer[35], platform::screen_attribute_at(*s, 5, 9));
    EXPECT_EQ(buffer[36], 0xEE);

    platform::screen_blank(*s, platform::whole_screen, 0x07);
    EXPECT_FALSE(platform::screen_copy_in(*s, r, buffer, 35));
    EXPECT_EQ(platform::screen_char_at(*s, 3, 4), ' ');
    ASSERT_TRUE(platform::screen_copy_in(*s, r, buffer, 36));
    for (int row = 0; row < platform::screen_rows; ++row) {
        for (int column = 0; column < platform::screen_columns; ++column) {
            bool in = inside(r, row, column);
            EXPECT_EQ(platform::screen_char_at(*s, row, column),
                      in ? platform::screen_char_at(*original, row, column) : ' ');
            EXPECT_EQ(platform::screen_attribute_at(*s, row, column),
                      in ? platform::screen_attribute_at(*original, row, column) : 0x07);
        }
    }

    // In turn: right edge past column 79, negative top, bottom above top, bottom past row 24.
    // Copies refuse such rectangles, with a size of 0, where scrolling clips to the screen;
    // clipping here would change the layout of the caller's buffer.
    for (ScreenRect bad : {ScreenRect{0, 75, 0, 80}, ScreenRect{-1, 0, 0, 0}, ScreenRect{5, 5, 4, 5},
                           ScreenRect{24, 0, 25, 0}}) {
        EXPECT_EQ(platform::screen_rect_bytes(bad), 0u);
        EXPECT_FALSE(platform::screen_copy_out(*s, bad, buffer, sizeof buffer));
        EXPECT_FALSE(platform::screen_copy_in(*s, bad, buffer, sizeof buffer));
    }

    std::vector<uint8_t> whole(platform::screen_bytes);
    ASSERT_TRUE(platform::screen_copy_out(*original, platform::whole_screen, whole.data(), whole.size()));
    ASSERT_TRUE(platform::screen_copy_in(*s, platform::whole_screen, whole.data(), whole.size()));
    EXPECT_EQ(memcmp(s->cells, original->cells, platform::screen_bytes), 0);
}

TEST(ScreenModel, CursorWindowModeAndCharacterWrites) {
    auto s = dotted_screen();
    struct Position {
        int row, column, want_row, want_column;
    };
    // Row and column are clamped separately: (300, 5) becomes (24, 5), keeping the valid column.
    for (Position p : {Position{-1, -1, 0, 0}, Position{25, 80, 24, 79}, Position{300, 5, 24, 5},
                       Position{3, 4, 3, 4}}) {
        platform::screen_set_cursor(*s, p.row, p.column);
        EXPECT_EQ(s->cursor_row, p.want_row);
        EXPECT_EQ(s->cursor_column, p.want_column);
    }

    ASSERT_TRUE(platform::screen_set_window(*s, {1, 2, 3, 4}));
    // A refused window must leave the previous one in force, hence the checks against {1, 2, 3,
    // 4}.
    for (ScreenRect bad : {ScreenRect{0, 0, 25, 79}, ScreenRect{5, 5, 4, 10}, ScreenRect{0, -1, 3, 3}}) {
        EXPECT_FALSE(platform::screen_set_window(*s, bad));
        EXPECT_EQ(s->window.top, 1);
        EXPECT_EQ(s->window.right, 4);
    }

    // Written cells go on in the next row and stop at the end of the screen;
    // the cursor stays.
    platform::screen_set_cursor(*s, 0, 78);
    // Four cells from (0,78) are columns 78 and 79 of row 0, then 0 and 1 of row 1. The window set
    // above bounds neither the cursor position nor this write.
    platform::screen_write_char(*s, 'x', 0x1E, 4);
    EXPECT_EQ(row_text(*s, 0, 77, 79), ".xx");
    EXPECT_EQ(row_text(*s, 1, 0, 2), "xx.");
    EXPECT_EQ(s->cursor_column, 78);
    platform::screen_set_cursor(*s, 24, 78);
    // Two cells remain before the end of the screen, so three of the five are dropped.
    platform::screen_write_char(*s, 'y', 0x1E, 5);
    EXPECT_EQ(row_text(*s, 24, 77, 79), ".yy");
    EXPECT_EQ(row_text(*s, 0, 0, 1), "..") << "no wrap past the last cell";
    platform::screen_write_char(*s, 'z', 0x1E, 0);
    EXPECT_EQ(platform::screen_char_at(*s, 24, 78), 'y');

    // An unsupported mode is refused and the colour mode stays.
    EXPECT_FALSE(platform::screen_set_video_mode(*s, 5));
    EXPECT_TRUE(platform::screen_is_colour(*s));
    ASSERT_TRUE(platform::screen_set_video_mode(*s, platform::video_mode_mono));
    EXPECT_FALSE(platform::screen_is_colour(*s));
    EXPECT_EQ(platform::screen_char_at(*s, 1, 0), ' ') << "a mode change clears the screen";
    EXPECT_EQ(platform::screen_attribute_at(*s, 1, 0), 0x07);
    EXPECT_EQ(s->cursor_row, 0);
    EXPECT_EQ(s->cursor_column, 0);
    // The window was {1, 2, 3, 4} until now; the mode change also puts it back to the full height.
    EXPECT_EQ(s->window.bottom, platform::screen_rows - 1);
}

// The dump has three sections of a heading and 25 rows, then the cursor line: 3 * 26 + 1 = 79
// lines, with headings at 0, 26 and 52. An attribute is split into two hex digits: 0x1E gives
// foreground E and background 1, and 0x8F gives F and 8, so the top bit counts as part of the
// background digit.
TEST(ScreenDump, TextAttributesAndCursorLineUp) {
    auto s = std::make_unique<Screen>();
    platform::screen_open_headless(*s);
    platform::screen_write_char(*s, 'H', 0x1E, 1);
    platform::screen_set_cursor(*s, 0, 1);
    platform::screen_write_char(*s, 'i', 0x1E, 1);
    platform::screen_set_cursor(*s, 1, 0);
    platform::screen_write_char(*s, 0xC9, 0x8F, 1);  // double top-left corner
    platform::screen_set_cursor(*s, 1, 1);
    platform::screen_write_char(*s, 0x01, 0x8F, 1);  // the smiling face
    platform::screen_set_cursor(*s, 12, 45);

    testing_support::TempDir dir;
    ASSERT_TRUE(platform::screen_write_dump(*s, (dir / "dump").c_str()));
    std::string dump = testing_support::read_file(dir / "dump");
    std::vector<std::string> lines;
    for (size_t at = 0; at < dump.size();) {
        size_t end = dump.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "every line ends with a line feed";
        lines.push_back(dump.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 79u);
    EXPECT_EQ(lines[0], "text");
    EXPECT_EQ(lines[1], "Hi" + std::string(78, ' '));
    // Each glyph is three bytes of UTF-8 but still one cell, so 78 spaces complete the row as in
    // the line above.
    EXPECT_EQ(lines[2], "\xe2\x95\x94\xe2\x98\xba" + std::string(78, ' '));
    EXPECT_EQ(lines[26], "foreground");
    EXPECT_EQ(lines[27], "EE" + std::string(78, '7'));
    EXPECT_EQ(lines[28], "FF" + std::string(78, '7'));
    EXPECT_EQ(lines[52], "background");
    EXPECT_EQ(lines[53], "11" + std::string(78, '0'));
    EXPECT_EQ(lines[54], "88" + std::string(78, '0'));
    EXPECT_EQ(lines[78], "cursor 12 45");
}

// ---- terminal backend -------------------------------------------------------

namespace {

// 0x1C is light red on blue. The PC and ANSI palettes number red and blue differently, so it is
// sent as 91 and 44. Attribute 0x07 is sent as a plain reset, which leaves the terminal its own
// default colours.
void draw_colours() {
    static Screen s;
    // Exit code 2 makes the check for a normal exit fail, so a terminal that could not be opened
    // is told apart from wrong drawing.
    if (!platform::screen_open_terminal(s)) std::_Exit(2);
    platform::screen_put_char(s, 'A', 0x1C);
    platform::screen_put_char(s, 0xC9, 0x07);
    platform::screen_close(s);
}

// Under the C locale the two line-drawing bytes come out as + and =, and the smiling face as o.
// The middle character has colours of its own, so the last one needs a reset before it.
void draw_stand_ins() {
    static Screen s;
    if (!platform::screen_open_terminal(s)) std::_Exit(2);
    platform::screen_put_char(s, 0xC9, 0x07);
    platform::screen_put_char(s, 0xCD, 0x4F);
    platform::screen_put_char(s, 0x01, 0x07);
    platform::screen_close(s);
}

void draw_scroll() {
    static Screen s;
    if (!platform::screen_open_terminal(s)) std::_Exit(2);
    for (char c : std::string("x\r\ny")) platform::screen_put_char(s, uint8_t(c), 0x07);
    platform::screen_close(s);
}

// Without colour, 0x70 becomes reverse video. 0x89 is split by bits: the intensity bit gives bold
// (1), foreground 1 gives underline (4) and the top bit gives blink (5).
void draw_mono_and_cursor() {
    static Screen s;
    if (!platform::screen_open_terminal(s)) std::_Exit(2);
    platform::screen_put_char(s, 'R', 0x70);
    platform::screen_put_char(s, 'U', 0x89);
    platform::screen_set_cursor_shape(s, platform::CursorShape::hidden);
    platform::screen_close(s);
}

// There is no screen_close here: the closing sequences in the expected output have to come from
// the backend's reaction to the signal, which must still end the process as SIGTERM.
void draw_then_die() {
    static Screen s;
    if (!platform::screen_open_terminal(s)) std::_Exit(2);
    platform::screen_put_char(s, 'A', 0x1C);
    platform::screen_set_cursor_shape(s, platform::CursorShape::hidden);
    // Flushed before the signal is raised, because the drawing is expected ahead of the sequences
    // that restore the terminal.
    platform::screen_flush(s);
    raise(SIGTERM);
}

void plain_comment() {
    // ESC followed by (B would select a character set if sent raw; it has to appear as an arrow
    // glyph and two ordinary characters. The length passed leaves out the terminating zero, so 5
    // bytes are shown.
    const char text[] = "A\x01\x1b(B";
    platform::show_comment(reinterpret_cast<const uint8_t*>(text), uint16_t(sizeof text - 1), true);
}

// rows is the height of the pty and also decides the outcome when answer is nullptr: with 24 rows
// and silence, drawing starts at row 24, column 1.
struct TerminalCase {
    const char* what;
    const char* lang;
    bool no_colour;
    unsigned short rows;
    const char* answer;  // to the cursor position report; nullptr: silence
    void (*draw)();
    std::string output;  // every byte the program sent
    int signal;          // that ended it, 0 for a normal exit
};

// Runs c.draw in a child on a pty of 80 columns; returns what it sent. The
// answer to the cursor position report is typed ahead: the backend waits
// for it only briefly, and on a busy machine the test might answer late.
std::string run_on_pty(const TerminalCase& c, testing_support::ChildEnd* end) {
    testing_support::Terminal t;
    testing_support::TerminalOptions options;
    options.rows = c.rows;
    options.columns = 80;
    options.env = {std::string("LANG=") + c.lang, "TERM=xterm"};
    if (c.no_colour) options.env.push_back("NO_COLOR=1");
    if (c.answer) options.typed_ahead = c.answer;
    bool started = testing_support::start_function_on_terminal(
        t,
        [&c] {
            // LC_ALL and LC_CTYPE take precedence over LANG, so values inherited from the machine
            // running the tests would defeat c.lang. They are removed in the child, as is an
            // inherited NO_COLOR when the case wants colour.
            testing_support::unset_env("LC_ALL");
            testing_support::unset_env("LC_CTYPE");
            if (!c.no_colour) testing_support::unset_env("NO_COLOR");
            c.draw();
        },
        options);
    if (!started) return "";
    *end = testing_support::finish_terminal(t);
    return t.output;
}

} // namespace

TEST(ScreenTerminal, SendsChangedCellsWithTheirColours) {
    // Each expected string opens with the position request ESC[6n and a move to the starting cell.
    // In the first case the answer 5;3 is row 5, column 3, so drawing begins with ESC[5;3H.
    // Sequences are compared byte for byte, so a redundant or reordered one fails even if the
    // screen would look the same.
    const TerminalCase cases[] = {
        {"PC colours as ANSI colours, UTF-8 glyphs, the reported cursor", "C.UTF-8", false, 25,
         "\x1b[5;3R", draw_colours,
         "\x1b[6n\x1b[5;3H\x1b[0;91;44mA\x1b[0m\xe2\x95\x94", 0},
        {"ASCII stand-ins; no answer puts the cursor on the bottom row", "C", false, 24, nullptr,
         draw_stand_ins, "\x1b[6n\x1b[24;1H\x1b[0m+\x1b[0;97;41m=\x1b[0mo", 0},
        {"a line feed on the bottom row scrolls the terminal", "C.UTF-8", false, 25, "\x1b[25;1R",
         draw_scroll, "\x1b[6n\x1b[25;1H\x1b[0mx\x1b[25;1H\x1b[0m\r\n\x1b[25;1H\x1b[0my", 0},
        {"monochrome attributes; the cursor shape is handed back", "C.UTF-8", true, 25, "\x1b[1;1R",
         draw_mono_and_cursor,
         "\x1b[6n\x1b[1;1H\x1b[0;7mR\x1b[0;1;4;5mU\x1b[0m\x1b[?25l\x1b[0 q\x1b[?25h", 0},
        {"a signal hands colours and cursor back", "C.UTF-8", false, 25, "\x1b[1;1R", draw_then_die,
         "\x1b[6n\x1b[1;1H\x1b[0;91;44mA\x1b[0m\x1b[?25l\x1b[0m\x1b[?25h\x1b[0 q", SIGTERM},
        {"a plain comment shows control bytes as glyphs", "C.UTF-8", false, 25, "\x1b[5;1R",
         plain_comment, "\x1b[6n\x1b[5;1H\x1b[0mA\xe2\x98\xba\xe2\x86\x90(B", 0},
    };
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ChildEnd end;
        std::string out = run_on_pty(c, &end);
        EXPECT_EQ(out, c.output);
        if (c.signal != 0) {
            EXPECT_TRUE(testing_support::killed_by(end, c.signal)) << end;
        } else {
            EXPECT_TRUE(testing_support::exited_with(end, 0)) << end;
        }
    }
}
