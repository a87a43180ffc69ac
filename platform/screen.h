// screen.h - the PC text screen as one model: 80 x 25 cells of a code page
// 437 character and an attribute byte, a cursor, a current window and the
// automatic-scroll switch.
//
// Everything the programs draw goes through a Screen record. A backend,
// chosen once when the screen is opened, decides where it shows: the
// terminal backend mirrors the cells on the user's terminal with ANSI/VT
// sequences, the headless backend shows nothing and can dump the cells to a
// file. Drawing only changes the record; screen_flush brings the terminal up
// to date (a scroll flushes by itself, so that what the terminal already
// shows moves with it). The record is plain data of fixed size, meant to live
// in static storage; no call allocates.
//
// Coordinates are 0-based screen positions (row, column) everywhere, the way
// the BIOS counts them; the installer's 1-based, window-relative positions
// are a layer above this one. The attribute byte has the PC layout: bits 0-2
// foreground, bit 3 intensity, bits 4-6 background, bit 7 blink.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/cp437.h"

namespace platform {

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;
constexpr int screen_cell_count = screen_columns * screen_rows;
constexpr size_t screen_bytes = size_t(screen_cell_count) * 2;  // character, attribute

constexpr uint8_t video_mode_colour = 3;  // 80 x 25 colour text
constexpr uint8_t video_mode_mono = 7;    // 80 x 25 monochrome text
constexpr uint8_t attribute_normal = 0x07;  // light grey on black

enum class ScreenBackend : uint8_t { headless, terminal };

enum class CursorShape : uint8_t { hidden = 0, block = 1, underline = 2 };

// A rectangle of cells, both corners included.
struct ScreenRect {
    int top;
    int left;
    int bottom;
    int right;
};

constexpr ScreenRect whole_screen = {0, 0, screen_rows - 1, screen_columns - 1};

// What the terminal backend knows of the terminal. Each cell's state says
// whether the terminal shows it as the record holds it; cells no drawing has
// touched yet are never sent, so text that stood on the terminal before
// (the program's own banner, the shell's lines) stays visible around them.
struct TerminalView {
    uint8_t cell_state[screen_cell_count];
    int rows;               // size of the terminal
    int columns;
    int row_offset;         // terminal row of screen row 0: the screen is the
                            // terminal's bottom 25 rows, where output scrolls
    bool utf8;              // glyphs as UTF-8, else ASCII stand-ins
    bool bell;              // a BEL waits for the next flush
    bool shape_sent;        // the cursor shape was changed on the terminal
    CursorShape shown_shape;
    int cursor_row;         // where the terminal cursor is, -1 unknown
    int cursor_column;
};

// Plain data with no initialisers, so that a static Screen costs no file
// size (it lands in zero-filled storage); screen_open_* sets every field.
struct Screen {
    uint8_t cells[screen_bytes];  // row by row; character, then attribute
    int cursor_row;
    int cursor_column;
    ScreenRect window;            // teletype output wraps and scrolls in here
    bool auto_scroll;
    uint8_t video_mode;
    CursorShape cursor_shape;
    ScreenBackend backend;
    TerminalView view;
};

// ---- opening and closing ---------------------------------------------------

// Every cell a blank with attribute 7, cursor at (0, 0), the whole screen as
// window, automatic scrolling on, colour mode 3.
void screen_open_headless(Screen& s);

// Mirrors the screen on the terminal of standard output; false (and nothing
// changed on the terminal) when standard output is no terminal. The cursor
// starts where the terminal's cursor is, asked once with the cursor position
// report (the bottom row, column 0, when the terminal does not answer within
// a tenth of a second or standard input is no terminal). Glyphs go out as
// UTF-8 when the locale's character set is UTF-8 (LC_ALL, LC_CTYPE, LANG),
// else as ASCII stand-ins. With NO_COLOR set the screen is in the monochrome
// mode 7. Colours and the cursor are put right again on every exit path:
// screen_close, or a signal that ends the program.
bool screen_open_terminal(Screen& s);

// Terminal: a last flush, then the cursor shape and colours of the terminal
// are handed back. The last screen stays visible. Headless: nothing.
void screen_close(Screen& s);

// Sends every cell that changed since the last flush, then puts the terminal
// cursor where the screen's cursor is. Nothing for the headless backend.
void screen_flush(Screen& s);

// Takes nothing the terminal shows for granted any more: the next flush
// sends every cell that was ever drawn, the cursor and its shape again
// (after a child program has written over the terminal).
void screen_redraw(Screen& s);

// The same for every cell, also those no drawing has touched: after the
// program was stopped and continued, when the shell's lines stand where
// the terminal's own text stood before.
void screen_redraw_all(Screen& s);

// ---- state -----------------------------------------------------------------

// Only modes 3 and 7 exist here; another mode is refused (false). Setting a
// mode clears the screen as the BIOS does: blanks with attribute 7, the
// cursor at (0, 0), the whole screen as window.
bool screen_set_video_mode(Screen& s, uint8_t mode);
inline bool screen_is_colour(const Screen& s) { return s.video_mode != video_mode_mono; }

// A position outside the screen is clamped into it (a negative row or column
// to 0, one past the edge to the last row or column).
void screen_set_cursor(Screen& s, int row, int column);

// Stored; the terminal shows hidden, block or underline at the next flush.
void screen_set_cursor_shape(Screen& s, CursorShape shape);

// The window must lie on the screen with top <= bottom and left <= right;
// otherwise false and the window stays. The cursor does not move.
bool screen_set_window(Screen& s, ScreenRect window);

void screen_set_auto_scroll(Screen& s, bool on);

// The character and attribute of a cell; row and column must lie on the screen.
inline uint8_t screen_char_at(const Screen& s, int row, int column) {
    return s.cells[(row * screen_columns + column) * 2];
}
inline uint8_t screen_attribute_at(const Screen& s, int row, int column) {
    return s.cells[(row * screen_columns + column) * 2 + 1];
}

// ---- drawing ---------------------------------------------------------------

// Writes ch with attribute count times from the cursor on, going on in the
// next row at the right edge and stopping at the end of the screen. The
// cursor does not move.
void screen_write_char(Screen& s, uint8_t ch, uint8_t attribute, int count);

// Teletype output: CR goes to the window's left column, LF one row down, BS
// one column left (not past the window's edge), BEL rings the terminal's
// bell; every other byte is drawn as its glyph, keeping the cell's attribute,
// and the cursor advances. Past the window's right column the cursor goes on
// in the next row; past its bottom row the window scrolls up one row when
// automatic scrolling is on (the new row blank with the attribute of the
// cell under the cursor), else the cursor stays in the bottom row. A cursor
// outside the window is first moved to the nearest cell inside it.
void screen_teletype(Screen& s, uint8_t ch);

// The same, but the cell gets attribute, and so does a row scrolled in.
void screen_put_char(Screen& s, uint8_t ch, uint8_t attribute);

// Moves the cells of the rectangle up (or down) by lines rows; the rows that
// come free are blanks with attribute. lines >= the rectangle's height blanks
// it; lines <= 0 does nothing. The rectangle is clipped to the screen.
void screen_scroll_up(Screen& s, ScreenRect rect, int lines, uint8_t attribute);
void screen_scroll_down(Screen& s, ScreenRect rect, int lines, uint8_t attribute);
void screen_blank(Screen& s, ScreenRect rect, uint8_t attribute);

// Copies the cells of the rectangle to buffer (2 bytes a cell, character then
// attribute, row by row) and back. False, with nothing copied, when the
// rectangle does not lie on the screen or the buffer holds fewer bytes than
// screen_rect_bytes of it.
size_t screen_rect_bytes(ScreenRect rect);
bool screen_copy_out(const Screen& s, ScreenRect rect, uint8_t* buffer, size_t capacity);
bool screen_copy_in(Screen& s, ScreenRect rect, const uint8_t* buffer, size_t size);

// ---- output of cells -------------------------------------------------------

// Writes the screen to a file as text: the line "text", 25 lines of the
// characters as UTF-8 glyphs, the line "foreground", 25 lines of one hex digit
// a cell (attribute bits 0-3), the line "background", 25 lines of one hex digit
// a cell (bits 4-7, so 8 and above blink), and "cursor ROW COLUMN". Columns of
// the three blocks line up, so an expected dump reads like the screen.
bool screen_write_dump(const Screen& s, const char* path);

// ---- between the model and the terminal backend ---------------------------

namespace screen_detail {

constexpr uint8_t cell_untouched = 0;  // never drawn: the terminal's own text
constexpr uint8_t cell_dirty = 1;      // to be sent at the next flush
constexpr uint8_t cell_clean = 2;      // the terminal shows it as it is

void reset_screen(Screen& s, ScreenBackend backend);
size_t glyph_utf8(uint8_t ch, char out[3]);

// Flushes, then moves the terminal's rows of rect (full width only) by lines
// and moves the cell states with them; false when the terminal cannot do it
// and the model has to redraw instead.
bool terminal_scroll(Screen& s, ScreenRect rect, int lines, bool up, uint8_t attribute);

} // namespace screen_detail

} // namespace platform
