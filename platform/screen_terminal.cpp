// screen_terminal.cpp - the terminal backend of the text screen: the cells
// on the user's terminal as ANSI/VT sequences.
//
// The screen is drawn on the terminal's normal screen, not the alternate one,
// so what it showed stays visible after the program ends. It takes 25 rows of
// the terminal, placed so that the terminal's cursor at the start lies in
// them and the bottom row is the terminal's bottom row when the cursor is low
// (the usual case: there output scrolls). On a terminal of fewer than 25
// rows the top rows of the screen are the ones not shown, so that the row
// where text is written and scrolls stays visible. A flush sends only cells that
// changed and were ever drawn, so the program's own earlier lines and the
// shell's stay around a comment. Scrolling the whole width is done by the
// terminal (line feeds, within a scroll region when the window is smaller),
// so text that stood there before moves along as it would on the PC.
//
// Colours: the PC orders colour bits blue, green, red, ANSI red, green, blue;
// bits 0 and 2 swap, and intensity picks the bright range (90-97). Attribute
// 7, plain text, is sent as the terminal's own default colours, so a plain
// comment looks like any other output on a light or a dark terminal. In the
// monochrome mode attributes become bold, underline, blink and reverse video
// as a monochrome adapter showed them.
#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/screen.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

using namespace screen_detail;

// How long the terminal may take to answer the cursor position report.
constexpr int cursor_report_wait_ms = 100;

// Put back on every exit path: default colours, a visible cursor, and the
// terminal's own cursor shape once the screen has changed it.
const char default_colours[] = "\033[0m";
const char cursor_shown[] = "\033[?25h";
const char default_shape[] = "\033[0 q";
volatile sig_atomic_t shape_changed = 0;

// End step of an open terminal screen; async-signal-safe.
void put_back_screen() {
    ssize_t n = write(1, default_colours, sizeof default_colours - 1);
    n = write(1, cursor_shown, sizeof cursor_shown - 1);
    if (shape_changed != 0) n = write(1, default_shape, sizeof default_shape - 1);
    (void)n;
}

// Stand-ins for terminals whose locale has no UTF-8: bytes 0x00 to 0x1F,
// then 0x80 to 0xFF (0x7F, the house, is '^'). Box-drawing lines become
// '-', '|', '=' and '+', blocks '#', letters lose their accents.
const char ascii_controls[33] =
    " oo*****#o#*****><|!PS-|^v><L-^v";
const char ascii_upper[129] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>"
    "###|++++++|+++++++++-++++++++=+++++++++++++#####"
    "aBGpSsutFTOd8fen=+><()/~o..vn2# ";

struct Output {
    char bytes[512];
    size_t used;
};

void out_send(Output& o) {
    console_write_placed(o.bytes, o.used);
    o.used = 0;
}

void out_bytes(Output& o, const char* data, size_t size) {
    if (o.used + size > sizeof o.bytes) out_send(o);
    memcpy(o.bytes + o.used, data, size);
    o.used += size;
}

void out_text(Output& o, const char* text) { out_bytes(o, text, strlen(text)); }

// Appends ESC [ then the numbers (0 to 999) separated by ';', then final.
void out_sequence(Output& o, const int* numbers, int count, char final) {
    char text[24] = "\033[";
    size_t used = 2;
    for (int i = 0; i < count; ++i) {
        int v = numbers[i];
        if (i > 0) text[used++] = ';';
        if (v >= 100) text[used++] = char('0' + v / 100);
        if (v >= 10) text[used++] = char('0' + v / 10 % 10);
        text[used++] = char('0' + v % 10);
    }
    text[used++] = final;
    out_bytes(o, text, used);
}

void out_move(Output& o, TerminalView& v, int row, int column) {
    if (v.cursor_row == row && v.cursor_column == column) return;
    const int position[2] = {row + 1, column + 1};
    out_sequence(o, position, 2, 'H');
    v.cursor_row = row;
    v.cursor_column = column;
}

int ansi_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void out_attribute(Output& o, int* last, uint8_t attribute, bool colour) {
    if (*last == attribute) return;
    *last = attribute;
    int codes[6] = {0};
    int count = 1;
    int fg = attribute & 0x07;
    int bg = (attribute >> 4) & 0x07;
    if (attribute == attribute_normal) {
        // the terminal's default colours
    } else if (colour) {
        codes[count++] = (attribute & 0x08 ? 90 : 30) + ansi_colour(fg);
        codes[count++] = 40 + ansi_colour(bg);
    } else {
        if (attribute & 0x08) codes[count++] = 1;
        if (fg == 1 && bg == 0) codes[count++] = 4;
        if (bg == 7 && fg == 0) codes[count++] = 7;
        if (bg == 0 && fg == 0) codes[count++] = 8;
    }
    if (attribute & 0x80) codes[count++] = 5;
    out_sequence(o, codes, count, 'm');
}

void out_glyph(Output& o, bool utf8, uint8_t ch) {
    if (ch >= 0x20 && ch < 0x7F) {
        char c = char(ch);
        out_bytes(o, &c, 1);
    } else if (utf8) {
        char text[3];
        out_bytes(o, text, glyph_utf8(ch, text));
    } else {
        char c = ch < 0x20 ? ascii_controls[ch] : ch == 0x7F ? '^' : ascii_upper[ch - 0x80];
        out_bytes(o, &c, 1);
    }
}

bool locale_is_utf8() {
    static const char* const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* value = getenv(name);
        if (value == nullptr || *value == '\0') continue;
        for (const char* p = value; *p; ++p) {
            if ((p[0] | 0x20) == 'u' && (p[1] | 0x20) == 't' && (p[2] | 0x20) == 'f')
                return p[3] == '8' || (p[3] == '-' && p[4] == '8');
        }
        return false;
    }
    return false;
}

// Reads a number of the cursor position report; -1 when there is none.
int report_number(const char* text, size_t length, size_t* at) {
    int value = -1;
    while (*at < length && text[*at] >= '0' && text[*at] <= '9' && value < 1000) {
        value = (value < 0 ? 0 : value * 10) + (text[*at] - '0');
        ++*at;
    }
    return value;
}

// The terminal's cursor (0-based), from ESC [ row ; column R.
bool terminal_cursor(int* row, int* column) {
    const char* term = getenv("TERM");
    if (term == nullptr || strcmp(term, "dumb") == 0) return false;
    char answer[32];
    size_t length = console_query("\033[6n", 'R', answer, sizeof answer, cursor_report_wait_ms);
    size_t at = 2;
    int r = report_number(answer, length, &at);
    if (r < 1 || at >= length || answer[at++] != ';') return false;
    int c = report_number(answer, length, &at);
    if (c < 1 || at + 1 != length) return false;
    *row = r - 1;
    *column = c - 1;
    return true;
}

} // namespace

namespace screen_detail {

bool terminal_scroll(Screen& s, ScreenRect r, int lines, bool up, uint8_t attribute) {
    TerminalView& v = s.view;
    // Only whole rows can move; rows above a terminal smaller than the screen
    // are not shown and stay out of it.
    int top = r.top + v.row_offset < 0 ? 0 : r.top + v.row_offset;
    int bottom = r.bottom + v.row_offset;
    if (r.left != 0 || r.right != screen_columns - 1 || bottom < top || bottom >= v.rows)
        return false;
    screen_flush(s);
    Output o;
    o.used = 0;
    // Line feeds at the terminal's bottom row scroll the whole terminal, its
    // scrollback included; anything else needs a scroll region.
    bool region = !(up && r.top == 0 && bottom == v.rows - 1);
    // Rows that come free take the current colours on some terminals.
    out_text(o, "\033[0m");
    if (region) {
        const int margins[2] = {top + 1, bottom + 1};
        out_sequence(o, margins, 2, 'r');
        v.cursor_row = -1;  // setting the margins homes the cursor
    }
    out_move(o, v, up ? bottom : top, 0);
    for (int i = 0; i < lines; ++i) out_text(o, up ? "\n" : "\033M");
    if (region) out_text(o, "\033[r");
    v.cursor_row = -1;
    out_send(o);

    int height = r.bottom - r.top + 1;
    for (int i = 0; i < height; ++i) {
        int row = up ? r.top + i : r.bottom - i;
        int from = up ? row + lines : row - lines;
        uint8_t* state = v.cell_state + row * screen_columns;
        if (i >= height - lines)
            memset(state, attribute == attribute_normal ? cell_clean : cell_dirty, screen_columns);
        else if (from + v.row_offset < 0)  // comes into view from above the terminal
            memset(state, cell_dirty, screen_columns);
        else
            memcpy(state, v.cell_state + from * screen_columns, screen_columns);
    }
    return true;
}

} // namespace screen_detail

bool screen_open_terminal(Screen& s) {
    if (!console_output_is_terminal()) return false;
    reset_screen(s, ScreenBackend::terminal);
    TerminalView& v = s.view;
    struct winsize size;
    memset(&size, 0, sizeof size);
    ioctl(1, TIOCGWINSZ, &size);
    v.rows = size.ws_row > 0 ? size.ws_row : screen_rows;
    v.columns = size.ws_col > 0 ? size.ws_col : screen_columns;
    v.utf8 = locale_is_utf8();
    const char* no_colour = getenv("NO_COLOR");
    if (no_colour != nullptr && *no_colour != '\0') s.video_mode = video_mode_mono;

    int row = -1;
    int column = 0;
    if (!terminal_cursor(&row, &column)) row = v.rows - 1;
    v.row_offset = v.rows - screen_rows;
    if (row >= 0 && row < v.row_offset) v.row_offset = row;
    screen_set_cursor(s, row - v.row_offset, column);
    add_end_step({put_back_screen, nullptr});
    return true;
}

void screen_flush(Screen& s) {
    if (s.backend != ScreenBackend::terminal) return;
    TerminalView& v = s.view;
    Output o;
    o.used = 0;
    bool colour = screen_is_colour(s);
    int last = -1;  // the terminal's colours are unknown until set
    for (int row = 0; row < screen_rows; ++row) {
        int terminal_row = row + v.row_offset;
        bool visible = terminal_row >= 0 && terminal_row < v.rows;
        for (int column = 0; column < screen_columns; ++column) {
            int index = row * screen_columns + column;
            if (v.cell_state[index] != cell_dirty) continue;
            v.cell_state[index] = cell_clean;
            if (!visible || column >= v.columns) continue;
            out_move(o, v, terminal_row, column);
            out_attribute(o, &last, s.cells[index * 2 + 1], colour);
            out_glyph(o, v.utf8, s.cells[index * 2]);
            // In the last column the terminal waits to wrap: position unknown.
            if (++v.cursor_column >= v.columns) v.cursor_row = -1;
        }
    }
    if (last >= 0 && last != attribute_normal) out_text(o, "\033[0m");
    if (v.bell) {
        out_text(o, "\a");
        v.bell = false;
    }
    if (s.cursor_shape != v.shown_shape) {
        v.shown_shape = s.cursor_shape;
        v.shape_sent = true;
        shape_changed = 1;
        out_text(o, s.cursor_shape == CursorShape::hidden  ? "\033[?25l"
                    : s.cursor_shape == CursorShape::block ? "\033[?25h\033[2 q"
                                                           : "\033[?25h\033[4 q");
    }
    int row = s.cursor_row + v.row_offset;
    row = row < 0 ? 0 : row >= v.rows ? v.rows - 1 : row;
    int column = s.cursor_column >= v.columns ? v.columns - 1 : s.cursor_column;
    out_move(o, v, row, column);
    out_send(o);
}

namespace {

void redraw(Screen& s, bool untouched_too) {
    if (s.backend != ScreenBackend::terminal) return;
    TerminalView& v = s.view;
    for (int i = 0; i < screen_cell_count; ++i)
        if (v.cell_state[i] == cell_clean || untouched_too) v.cell_state[i] = cell_dirty;
    v.cursor_row = -1;
    v.cursor_column = -1;
    v.shown_shape = s.cursor_shape == CursorShape::hidden ? CursorShape::underline : CursorShape::hidden;
}

} // namespace

void screen_redraw(Screen& s) { redraw(s, false); }

void screen_redraw_all(Screen& s) { redraw(s, true); }

void screen_close(Screen& s) {
    if (s.backend != ScreenBackend::terminal) return;
    screen_flush(s);
    if (s.view.shape_sent) {
        console_write_placed(default_shape, sizeof default_shape - 1);
        console_write_placed(cursor_shown, sizeof cursor_shown - 1);
    }
    shape_changed = 0;
    remove_end_step(put_back_screen);
}

} // namespace platform
