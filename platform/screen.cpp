// screen.cpp - the text screen model: cells, cursor, window, teletype output,
// scrolling and rectangle copies; the headless backend and the screen dump.
//
// Every change of a cell goes through put_cell, which also tells the
// terminal backend which cells it has to send; that bookkeeping is a byte per
// cell and costs the headless backend nothing else, so the model has no
// backend branches apart from scrolling (where the terminal can move what it
// shows instead of redrawing it) and the bell.
#include "platform/screen.h"

#include "platform/file.h"

#include <cstring>

namespace platform {

namespace {

using namespace screen_detail;


// Marks a cell for the next flush only when its bytes change or when it was untouched. An
// untouched cell counts even if the bytes are equal, since the terminal may still show its own
// text there. The index is not checked, so callers must keep it within 0 to screen_cell_count - 1.
void put_cell(Screen& s, int index, uint8_t ch, uint8_t attribute) {
    uint8_t* cell = s.cells + index * 2;
    if (cell[0] != ch || cell[1] != attribute || s.view.cell_state[index] == cell_untouched)
        s.view.cell_state[index] = cell_dirty;
    cell[0] = ch;
    cell[1] = attribute;
}

int clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

// Clips in place and returns false when nothing is left. Rows 20 to 30 become 20 to 24; rows 30 to
// 31 give top 30 above bottom 24, so false.
bool clip_to_screen(ScreenRect& r) {
    r.top = r.top < 0 ? 0 : r.top;
    r.left = r.left < 0 ? 0 : r.left;
    r.bottom = r.bottom > screen_rows - 1 ? screen_rows - 1 : r.bottom;
    r.right = r.right > screen_columns - 1 ? screen_columns - 1 : r.right;
    return r.top <= r.bottom && r.left <= r.right;
}

bool on_screen(ScreenRect r) {
    return r.top >= 0 && r.left >= 0 && r.top <= r.bottom && r.left <= r.right &&
           r.bottom < screen_rows && r.right < screen_columns;
}

// The rectangle comes by value, so clipping it leaves the caller's own, such as s.window, as it
// was.
void scroll(Screen& s, ScreenRect r, int lines, uint8_t attribute, bool up) {
    if (lines <= 0 || !clip_to_screen(r)) return;
    int height = r.bottom - r.top + 1;
    if (lines > height) lines = height;
    // When the terminal moved its rows itself, the cell states have moved
    // with them and the cells follow without being marked.
    bool moved = s.backend == ScreenBackend::terminal && lines < height &&
                 terminal_scroll(s, r, lines, up, attribute);
    // Rows are filled in the direction of the scroll, so each source row is read before it is
    // overwritten. Scrolling rows 5 to 9 up by 2 copies 7 to 5, 8 to 6 and 9 to 7, then blanks 8
    // and 9.
    for (int i = 0; i < height; ++i) {
        int row = up ? r.top + i : r.bottom - i;
        int from = up ? row + lines : row - lines;
        bool freed = i >= height - lines;
        for (int column = r.left; column <= r.right; ++column) {
            int index = row * screen_columns + column;
            uint8_t ch = ' ';
            uint8_t attr = attribute;
            if (!freed) {
                ch = s.cells[(from * screen_columns + column) * 2];
                attr = s.cells[(from * screen_columns + column) * 2 + 1];
            }
            // put_cell here would mark shifted cells dirty, sending them again and drawing blanks
            // over terminal text that no drawing has touched.
            if (moved) {
                s.cells[index * 2] = ch;
                s.cells[index * 2 + 1] = attr;
            } else {
                put_cell(s, index, ch, attr);
            }
        }
    }
}

// The cursor goes one row down; past the window's bottom row the window
// scrolls when automatic scrolling is on. fill < 0: the attribute of the cell
// under the cursor, as the BIOS takes it.
void line_feed(Screen& s, int fill) {
    if (s.cursor_row < s.window.bottom) {
        ++s.cursor_row;
        return;
    }
    if (!s.auto_scroll) return;
    // Read before the scroll moves the cells. After a wrap in advance the cursor is already at the
    // window's left column, so the new row takes the attribute of the bottom row's leftmost cell,
    // not of the character just drawn.
    if (fill < 0) fill = s.cells[(s.cursor_row * screen_columns + s.cursor_column) * 2 + 1];
    scroll(s, s.window, 1, uint8_t(fill), true);
}

// Teletype output; attribute < 0 keeps the attribute of the cell.
void advance(Screen& s, uint8_t ch, int attribute) {
    const ScreenRect& w = s.window;
    // Setting a window leaves the cursor alone, so it may lie outside; the code below counts on it
    // being inside.
    s.cursor_row = clamp(s.cursor_row, w.top, w.bottom);
    s.cursor_column = clamp(s.cursor_column, w.left, w.right);
    switch (ch) {
    case '\r':
        s.cursor_column = w.left;
        return;
    case '\n':
        line_feed(s, attribute);
        return;
    case '\b':
        if (s.cursor_column > w.left) --s.cursor_column;
        return;
    case 7:
        // Only a flag, so several BELs before one flush ring once.
        if (s.backend == ScreenBackend::terminal) s.view.bell = true;
        return;
    default:
        break;
    }
    int index = s.cursor_row * screen_columns + s.cursor_column;
    put_cell(s, index, ch, attribute < 0 ? s.cells[index * 2 + 1] : uint8_t(attribute));
    // The wrap happens at once, not at the next character: drawing in the window's bottom right
    // corner already scrolls it when automatic scrolling is on.
    if (++s.cursor_column > w.right) {
        s.cursor_column = w.left;
        line_feed(s, attribute);
    }
}


// A short write counts as a failure, even when the status is ok.
bool write_all(File f, const char* data, size_t size) {
    size_t written = 0;
    return file_write(f, data, size, &written) == IoStatus::ok && written == size;
}

} // namespace

namespace screen_detail {

void reset_screen(Screen& s, ScreenBackend backend) {
    // Zeroing also makes every cell state cell_untouched and puts the cursor at (0, 0).
    memset(&s, 0, sizeof s);
    // Written directly, not through put_cell, so that the cells stay untouched and the first flush
    // does not blank the terminal's text.
    for (int i = 0; i < screen_cell_count; ++i) {
        s.cells[i * 2] = ' ';
        s.cells[i * 2 + 1] = attribute_normal;
    }
    s.window = whole_screen;
    s.auto_scroll = true;
    s.video_mode = video_mode_colour;
    s.cursor_shape = CursorShape::underline;
    s.backend = backend;
    s.view.shown_shape = CursorShape::underline;
    // No real position equals -1, so the first out_move always sends a cursor sequence.
    s.view.cursor_row = -1;
    s.view.cursor_column = -1;
}

size_t glyph_utf8(uint8_t ch, char out[3]) { return zok::utf8_encode(zok::cp437_glyph(ch), out); }

} // namespace screen_detail


void screen_open_headless(Screen& s) { reset_screen(s, ScreenBackend::headless); }

bool screen_set_video_mode(Screen& s, uint8_t mode) {
    if (mode != video_mode_colour && mode != video_mode_mono) return false;
    s.video_mode = mode;
    s.window = whole_screen;
    // Unlike reset_screen this goes through put_cell, so the next flush clears the terminal's
    // earlier text as well.
    screen_blank(s, whole_screen, attribute_normal);
    s.cursor_row = 0;
    s.cursor_column = 0;
    return true;
}

void screen_set_cursor(Screen& s, int row, int column) {
    s.cursor_row = clamp(row, 0, screen_rows - 1);
    s.cursor_column = clamp(column, 0, screen_columns - 1);
}

void screen_set_cursor_shape(Screen& s, CursorShape shape) { s.cursor_shape = shape; }

// Refusing a bad window keeps top <= bottom and left <= right on the screen, which the clamping
// and cell indexing in advance rely on.
bool screen_set_window(Screen& s, ScreenRect window) {
    if (!on_screen(window)) return false;
    s.window = window;
    return true;
}

void screen_set_auto_scroll(Screen& s, bool on) { s.auto_scroll = on; }

void screen_write_char(Screen& s, uint8_t ch, uint8_t attribute, int count) {
    int index = s.cursor_row * screen_columns + s.cursor_column;
    if (index < 0) return;
    // Runs on cell indexes and ignores the window. From row 24, column 78 the index is 1998, so a
    // count of 5 writes two cells.
    for (; count > 0 && index < screen_cell_count; --count, ++index)
        put_cell(s, index, ch, attribute);
}

void screen_teletype(Screen& s, uint8_t ch) { advance(s, ch, -1); }

void screen_put_char(Screen& s, uint8_t ch, uint8_t attribute) { advance(s, ch, attribute); }

void screen_scroll_up(Screen& s, ScreenRect rect, int lines, uint8_t attribute) {
    scroll(s, rect, lines, attribute, true);
}

void screen_scroll_down(Screen& s, ScreenRect rect, int lines, uint8_t attribute) {
    scroll(s, rect, lines, attribute, false);
}

void screen_blank(Screen& s, ScreenRect rect, uint8_t attribute) {
    // screen_rows is at least the height of any clipped rectangle, so scroll caps it to that
    // height and frees every row; the terminal is not asked to scroll.
    scroll(s, rect, screen_rows, attribute, true);
}

// 0 doubles as the mark of a bad rectangle, which both copy functions test. Rows 2 to 4 and
// columns 10 to 19 give 3 * 10 * 2 = 60.
size_t screen_rect_bytes(ScreenRect r) {
    if (!on_screen(r)) return 0;
    return size_t(r.bottom - r.top + 1) * size_t(r.right - r.left + 1) * 2;
}

bool screen_copy_out(const Screen& s, ScreenRect r, uint8_t* buffer, size_t capacity) {
    size_t needed = screen_rect_bytes(r);
    if (needed == 0 || capacity < needed) return false;
    size_t row_bytes = size_t(r.right - r.left + 1) * 2;
    for (int row = r.top; row <= r.bottom; ++row, buffer += row_bytes)
        memcpy(buffer, s.cells + (row * screen_columns + r.left) * 2, row_bytes);
    return true;
}

bool screen_copy_in(Screen& s, ScreenRect r, const uint8_t* buffer, size_t size) {
    size_t needed = screen_rect_bytes(r);
    if (needed == 0 || size < needed) return false;
    for (int row = r.top; row <= r.bottom; ++row) {
        // Cell by cell rather than memcpy, so that put_cell marks what changed.
        for (int column = r.left; column <= r.right; ++column, buffer += 2)
            put_cell(s, row * screen_columns + column, buffer[0], buffer[1]);
    }
    return true;
}

bool screen_write_dump(const Screen& s, const char* path) {
    File f;
    if (file_create(path, 0, &f) != IoStatus::ok) return false;
    static const char hex[] = "0123456789ABCDEF";
    static const char* const headings[3] = {"text\n", "foreground\n", "background\n"};
    bool ok = true;
    // Room for three UTF-8 bytes a cell and the newline.
    char line[screen_columns * 3 + 1];
    for (int block = 0; block < 3 && ok; ++block) {
        ok = write_all(f, headings[block], strlen(headings[block]));
        for (int row = 0; row < screen_rows && ok; ++row) {
            size_t used = 0;
            for (int column = 0; column < screen_columns; ++column) {
                uint8_t ch = screen_char_at(s, row, column);
                uint8_t attr = screen_attribute_at(s, row, column);
                // Attribute 0x1E gives E in the foreground block and 1 in the background block.
                if (block == 0) used += glyph_utf8(ch, line + used);
                else line[used++] = hex[block == 1 ? attr & 0x0F : attr >> 4];
            }
            line[used++] = '\n';
            ok = write_all(f, line, used);
        }
    }
    if (ok) {
        char tail[32] = "cursor ";
        size_t used = 7;
        const int values[2] = {s.cursor_row, s.cursor_column};
        for (int i = 0; i < 2; ++i) {
            // Two digits suffice, as rows end at 24 and columns at 79; row 24, column 5 gives
            // "cursor 24 5".
            if (values[i] >= 10) tail[used++] = char('0' + values[i] / 10);
            tail[used++] = char('0' + values[i] % 10);
            tail[used++] = i == 0 ? ' ' : '\n';
        }
        ok = write_all(f, tail, used);
    }
    file_close(&f);
    return ok;
}

} // namespace platform
