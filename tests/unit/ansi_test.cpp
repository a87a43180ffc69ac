// ansi_test.cpp - the ANSI renderer on the headless screen, and the comment
// printer's redirected output.
//
// Every render starts on a screen filled with '.' in attribute 0x4F, so a
// cell the renderer did not touch, or touched without giving it an
// attribute, stands out from one it drew.
#include "platform/ansi_text.h"
#include "platform/screen.h"
#include "tests/support/streams.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using platform::Screen;

namespace {

// Checks the renderer by the cells and cursor it leaves on a headless screen, and show_comment by
// the bytes that reach a redirected standard output. Tables of cases drive most tests:
// filled_screen prepares a fresh screen for each case, render draws the text and expect_runs
// compares the cells, so no case depends on an earlier one. Attributes are written in hex with the
// background in the high digit and the foreground in the low one; 0x80 is blink and 0x08 is
// bright.
constexpr uint8_t fill_attribute = 0x4F;

// A run of characters from (row, column) on; attribute -1: not checked.
struct CellRun {
    int row;
    int column;
    std::string chars;
    int attribute;
};

std::unique_ptr<Screen> filled_screen(uint8_t mode) {
    auto s = std::make_unique<Screen>();
    platform::screen_open_headless(*s);
    platform::screen_set_video_mode(*s, mode);
    // A cell is two bytes, the character and then its attribute, hence the step of 2.
    for (size_t i = 0; i < platform::screen_bytes; i += 2) {
        s->cells[i] = '.';
        s->cells[i + 1] = fill_attribute;
    }
    return s;
}

// The length is passed as 16 bits, so a text may hold at most 65535 bytes.
void render(Screen& s, const std::string& text, uint16_t colour_allowed = 1) {
    platform::render_ansi_text(s, reinterpret_cast<const uint8_t*>(text.data()),
                          uint16_t(text.size()), colour_allowed);
}

// A run does not wrap: its column only counts up, so text that continues on the next row needs a
// run of its own there.
void expect_runs(const Screen& s, const std::vector<CellRun>& runs) {
    for (const CellRun& run : runs) {
        for (size_t i = 0; i < run.chars.size(); ++i) {
            int column = run.column + int(i);
            SCOPED_TRACE(::testing::Message() << "cell " << run.row << "," << column);
            // The cast keeps bytes from 0x80 up positive where char is signed, to match the
            // screen's value.
            EXPECT_EQ(platform::screen_char_at(s, run.row, column), uint8_t(run.chars[i]));
            if (run.attribute >= 0) {
                EXPECT_EQ(platform::screen_attribute_at(s, run.row, column), run.attribute);
            }
        }
    }
}

// One full row of blanks, for checking that a clear reached both edges.
const std::string spaces80(80, ' ');

} // namespace

TEST(AnsiRender, CommandsTextAndControls) {
    struct Case {
        const char* what;
        std::string text;
        // Rows and columns count from 0 here, while H and f in the text count from 1: "3;5H" puts
        // the next character at row 2, column 4.
        int row, column;            // cursor before
        uint8_t mode;
        uint16_t colour_allowed;
        // Only the listed cells are compared. An empty list leaves the cursor as the sole check,
        // as in the cases that just move it.
        std::vector<CellRun> runs;
        int end_row, end_column;    // cursor after
    };
    const uint8_t m3 = platform::video_mode_colour;
    const uint8_t m7 = platform::video_mode_mono;
    // Some expected values worked out. A tab fills up to the next multiple of 8: from column 5 it
    // gives 8 - 5 = 3 spaces, so x lands in column 8 and the cursor in 9. Numbers are kept modulo
    // 256, so 300C moves 300 - 256 = 44. For 1;31m then 44m, 0x07 becomes 0x0F, then 0x0C, then
    // 0x1C: ANSI red is 1 but 4 in an attribute, and blue is 4 but 1. In the ten-number case 44 is
    // the tenth, the ; after it is taken as the command, and "5mA" is drawn in plain 0x07.
    const Case cases[] = {
        {"plain text gets attribute 7", "Hi", 0, 0, m3, 1,
         {{0, 0, "Hi", 0x07}, {0, 2, ".", fill_attribute}}, 0, 2},
        {"empty text leaves the screen alone", "", 4, 6, m3, 1, {{4, 6, ".", fill_attribute}}, 4, 6},
        {"control bytes and a lone ESC keep the cell's attribute", "\x1b[44m\x01\x1bX\x1a", 0, 0,
         m3, 1, {{0, 0, "\x01\x1b", fill_attribute}, {0, 2, "X", 0x17}, {0, 3, "\x1a", fill_attribute}},
         0, 4},
        {"CR, LF and BS act as controls", "ab\bc\r\nd", 3, 5, m3, 1,
         {{3, 5, "ac", 0x07}, {3, 7, ".", fill_attribute}, {4, 0, "d", 0x07}}, 4, 1},
        {"tab at column 0 gives 8 spaces", "\tx", 0, 0, m3, 1, {{0, 0, "        x", 0x07}}, 0, 9},
        {"tab at column 5 gives 3 spaces in the attribute", "\x1b[44m\tx", 0, 5, m3, 1,
         {{0, 4, ".", fill_attribute}, {0, 5, "   x", 0x17}}, 0, 9},
        {"tab at column 8 gives 8 spaces", "\tx", 0, 8, m3, 1, {{0, 8, "        x", 0x07}}, 0, 17},
        {"tab at the last column wraps", "\tx", 0, 79, m3, 1, {{0, 79, " ", 0x07}, {1, 0, "x", 0x07}}, 1, 1},
        {"2J blanks in attribute 7 and homes", "\x1b[44m\x1b[2J", 5, 5, m3, 1,
         {{0, 0, spaces80, 0x07}, {12, 0, spaces80, 0x07}, {24, 0, spaces80, 0x07}}, 0, 0},
        {"J, 1J and 3J do nothing", "\x1b[J\x1b[1J\x1b[3J", 5, 5, m3, 1,
         {{0, 0, ".", fill_attribute}, {5, 5, ".", fill_attribute}}, 5, 5},
        {"m alone changes nothing, 0m resets", "\x1b[1m\x1b[mA\x1b[0mB", 0, 0, m3, 1,
         {{0, 0, "A", 0x0F}, {0, 1, "B", 0x07}}, 0, 2},
        {"1;31m then 44m", "\x1b[1;31mA\x1b[44mB", 0, 0, m3, 1, {{0, 0, "A", 0x0C}, {0, 1, "B", 0x1C}}, 0, 2},
        {"5C stops at the last column", "\x1b[5CX", 2, 77, m3, 1, {{2, 79, "X", 0x07}}, 3, 0},
        {"5D stops at column 0", "\x1b[5DX", 2, 2, m3, 1, {{2, 0, "X", 0x07}}, 2, 1},
        {"300C moves 44 columns", "\x1b[300CX", 2, 0, m3, 1, {{2, 44, "X", 0x07}}, 2, 45},
        {"C without a number moves 1", "\x1b[CX", 2, 0, m3, 1, {{2, 1, "X", 0x07}}, 2, 2},
        {"H to row and column", "\x1b[3;5HX", 9, 9, m3, 1, {{2, 4, "X", 0x07}}, 2, 5},
        {"H without numbers homes", "\x1b[HX", 9, 9, m3, 1, {{0, 0, "X", 0x07}}, 0, 1},
        {"H with zeros clamps to the corner", "\x1b[0;0HX", 9, 9, m3, 1, {{0, 0, "X", 0x07}}, 0, 1},
        {"f with a row only takes column 0", "\x1b[10fX", 3, 9, m3, 1, {{9, 0, "X", 0x07}}, 9, 1},
        {"H beyond the screen clamps", "\x1b[30;90H", 3, 3, m3, 1, {}, 24, 79},
        {"A and B move rows, clamped", "\x1b[3A", 10, 3, m3, 1, {}, 7, 3},
        {"B without a number moves 1", "\x1b[B", 10, 3, m3, 1, {}, 11, 3},
        {"B past the bottom clamps", "\x1b[40B", 10, 3, m3, 1, {}, 24, 3},
        {"A past the top clamps", "\x1b[20A", 10, 3, m3, 1, {}, 0, 3},
        {"u goes to the position s saved", "\x1b[5;5H\x1b[s\x1b[10;10H\x1b[uX", 0, 0, m3, 1,
         {{4, 4, "X", 0x07}}, 4, 5},
        {"u without s goes home", "\x1b[uX", 7, 7, m3, 1, {{0, 0, "X", 0x07}}, 0, 1},
        {"K clears to the end of the line in the current attribute", "\x1b[44m\x1b[K", 3, 70, m7, 1,
         {{3, 69, ".", fill_attribute}, {3, 70, "          ", 0x17}, {4, 0, ".", fill_attribute}},
         3, 70},
        {"monochrome mode reduces attributes", "\x1b[7mA\x1b[0;1;5;31mB\x1b[0;30;47mC", 0, 0, m7, 1,
         {{0, 0, "A", 0x07}, {0, 1, "B", 0x8F}, {0, 2, "C", 0x07}}, 0, 3},
        {"colour not allowed reduces attributes", "\x1b[7mA\x1b[0;1;5;31mB\x1b[0;30;47mC", 0, 0, m3, 0,
         {{0, 0, "A", 0x07}, {0, 1, "B", 0x8F}, {0, 2, "C", 0x07}}, 0, 3},
        {"colour allowed keeps attributes", "\x1b[7mA\x1b[0;1;5;31mB\x1b[0;30;47mC", 0, 0, m3, 1,
         {{0, 0, "A", 0x70}, {0, 1, "B", 0x8C}, {0, 2, "C", 0x70}}, 0, 3},
        {"; without a number is the command letter", "\x1b[;5H", 0, 0, m3, 1, {{0, 0, "5H", 0x07}}, 0, 2},
        {"nine numbers are kept", "\x1b[1;1;1;1;1;1;1;1;31mA", 0, 0, m3, 1, {{0, 0, "A", 0x0C}}, 0, 1},
        {"a tenth number ends the list; the ; after it is the command", "\x1b[1;1;1;1;1;1;1;1;31;44;5mA",
         0, 0, m3, 1, {{0, 0, "5mA", 0x07}}, 0, 3},
        {"an empty number after ; ends the list", "\x1b[5;mA", 0, 0, m3, 1, {{0, 0, "A", 0x87}}, 0, 1},
        {"unknown commands are dropped", "\x1b[5zA\x1b[2;3xB", 0, 0, m3, 1, {{0, 0, "AB", 0x07}}, 0, 2},
        {"a sequence cut off in its numbers ends the text", "AB\x1b[12", 0, 0, m3, 1,
         {{0, 0, "AB", 0x07}, {0, 2, ".", fill_attribute}}, 0, 2},
        {"a sequence cut off after ; ends the text", "\x1b[31mX\x1b[1;", 0, 0, m3, 1,
         {{0, 0, "X", 0x04}, {0, 1, ".", fill_attribute}}, 0, 1},
        {"ESC [ at the end is dropped", "AB\x1b[", 0, 0, m3, 1, {{0, 2, ".", fill_attribute}}, 0, 2},
        {"ESC as the last byte is drawn", "AB\x1b", 0, 0, m3, 1, {{0, 2, "\x1b", fill_attribute}}, 0, 3},
        // The row scrolled in is blank in the attribute of the cell under the
        // cursor, as teletype output takes it.
        {"text past the bottom right scrolls the screen", "ABC", 24, 78, m3, 1,
         {{23, 78, "AB", 0x07}, {24, 0, "C", 0x07}, {24, 1, " ", fill_attribute},
          {0, 0, ".", fill_attribute}},
         24, 1},
        {"line feed on the bottom row scrolls", "x\r\ny", 24, 0, m3, 1,
         {{23, 0, "x", 0x07}, {24, 0, "y", 0x07}, {24, 1, " ", -1}}, 24, 1},
    };
    // The reduced attributes expected for text keep blink and bright and make the rest 7 on black:
    // 0x8C becomes 0x8F and 0x70 becomes 0x07. The K case also runs in monochrome mode yet expects
    // 0x17, so blanks from a clear are not reduced.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = filled_screen(c.mode);
        platform::screen_set_cursor(*s, c.row, c.column);
        render(*s, c.text, c.colour_allowed);
        expect_runs(*s, c.runs);
        // The cursor is checked apart from the cells because a character in the last column moves
        // it on at once: X at row 2, column 79 leaves it at row 3, column 0.
        EXPECT_EQ(s->cursor_row, c.end_row);
        EXPECT_EQ(s->cursor_column, c.end_column);
    }
}

TEST(AnsiRender, EveryAttributeCode) {
    // Each code is applied to bright yellow on blue (0x1E).
    struct Case {
        int code;
        uint8_t attribute;
    };
    // Colour codes replace one half and keep the rest: 34 turns 0x1E into 0x19, 41 into 0x4E. Code
    // 7 sets 0x70 outright rather than swapping the two halves. Codes without a meaning of their
    // own fall into two groups: 2, 3, 6, 9 and 29 reset to 0x07, while 38, 39, 48 and 255 leave
    // the attribute as it was.
    const Case cases[] = {
        {0, 0x07},  {1, 0x1E},  {2, 0x07},  {3, 0x07},  {4, 0x01},  {5, 0x9E},  {6, 0x07},
        {7, 0x70},  {8, 0x19},  {9, 0x07},  {29, 0x07}, {30, 0x18}, {31, 0x1C}, {32, 0x1A},
        {33, 0x1E}, {34, 0x19}, {35, 0x1D}, {36, 0x1B}, {37, 0x1F}, {38, 0x1E}, {39, 0x1E},
        {40, 0x0E}, {41, 0x4E}, {42, 0x2E}, {43, 0x6E}, {44, 0x1E}, {45, 0x5E}, {46, 0x3E},
        {47, 0x7E}, {48, 0x1E}, {255, 0x1E},
        {256, 0x07},  // numbers are kept modulo 256: 256 is 0
        {297, 0x4E},  // and 297 is 41
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto s = filled_screen(platform::video_mode_colour);
        render(*s, "\x1b[1;33;44m\x1b[" + std::to_string(c.code) + "mA");
        // Sequences take up no cell, so the A is at the top left.
        EXPECT_EQ(platform::screen_attribute_at(*s, 0, 0), c.attribute);
    }
    auto s = filled_screen(platform::video_mode_colour);
    // Step by step: 0 gives 0x07, 1 gives 0x0F, 5 gives 0x8F, 31 gives 0x8C and 42 gives 0xAC. A 0
    // applied later would wipe out the codes before it.
    render(*s, "\x1b[0;1;5;31;42mA");
    EXPECT_EQ(platform::screen_attribute_at(*s, 0, 0), 0xAC) << "codes apply in order";
}

TEST(AnsiRender, NothingCarriesOverBetweenCalls) {
    auto s = filled_screen(platform::video_mode_colour);
    // Leaves a saved position at row 4, column 4 and the attribute 0x1F behind. The second call,
    // on the same screen, must see neither: its u goes home and its A is drawn in 0x07.
    render(*s, "\x1b[5;5H\x1b[s\x1b[1;44m");
    render(*s, "\x1b[uA");
    EXPECT_EQ(platform::screen_char_at(*s, 0, 0), 'A');
    EXPECT_EQ(platform::screen_attribute_at(*s, 0, 0), 0x07);
}

namespace {

// Runs show_comment with standard output in a file (so not a terminal).
std::string redirected_comment(const std::string& text) {
    // Must exist before show_comment runs, so that descriptor 1 is already the file when the
    // output is written.
    testing_support::CapturedStdout out;
    platform::show_comment(reinterpret_cast<const uint8_t*>(text.data()), uint16_t(text.size()),
                           false);
    return out.take();
}

} // namespace

TEST(AnsiComment, RedirectedOutputKeepsBytesLessSequences) {
    struct Case {
        std::string comment;
        std::string out;
    };
    // Byte 0x1A ends the comment here, and even a sequence after it is not looked at, whereas the
    // renderer draws that byte as a cell. Complete sequences vanish, cut-off ones end the text,
    // and an ESC without [ passes through. Literals are split after a hex escape where the next
    // letter is itself a hex digit and would be read as part of the escape, as in "\x1a" "def".
    const Case cases[] = {
        {"abc\x1a" "def", "abc"},
        {"\x1a" "abc", ""},
        {"", ""},
        {"plain \x1b(0 \x07\b\t\r\n\x01 kept", "plain \x1b(0 \x07\b\t\r\n\x01 kept"},
        {"\x1b[1;31mRed\x1b[0m and\tplain\x1b[K.", "Red and\tplain."},
        {"\x1b[;5H", "5H"},
        {"\x1b[2J" "x\x1a" "\x1b[31my", "x"},
        {"abc\x1b[12", "abc"},
        {"abc\x1b[", "abc"},
        {"abc\x1b", "abc\x1b"},
        {"a\x1b" "b\x1b[mc", "a\x1b" "bc"},
    };
    for (const Case& c : cases) {
        // PrintToString shows control bytes as escapes, so a failure message does not send raw
        // sequences to the terminal.
        SCOPED_TRACE(::testing::PrintToString(c.comment));
        EXPECT_EQ(redirected_comment(c.comment), c.out);
    }
}
