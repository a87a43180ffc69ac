// text_console.cpp - window, cursor and colours over the screen model.
#include "installer/text_console.h"

#include <cstring>

namespace installer {

namespace {

// Every number a script gives is compared before one is taken from it, so
// that none can overflow (a WINDOW of -2147483648).
bool on_screen(int left, int top, int right, int bottom) {
    // Equal edges pass, so a window of a single cell is allowed.
    return left >= 1 && top >= 1 && right <= platform::screen_columns &&
           bottom <= platform::screen_rows && left <= right && top <= bottom;
}

} // namespace

bool select_window(Installer& s, int left, int top, int right, int bottom) {
    if (!on_screen(left, top, right, bottom)) return false;
    // From 1-based to 0-based, rows before columns and both ends inclusive: the window 1,1-80,25
    // becomes {0, 0, 24, 79}.
    platform::ScreenRect r = {top - 1, left - 1, bottom - 1, right - 1};
    return platform::screen_set_window(*s.screen, r);
}

void text_window(Installer& s, int left, int top, int right, int bottom) {
    if (!select_window(s, left, top, right, bottom)) return;
    platform::screen_set_cursor(*s.screen, top - 1, left - 1);
}

void goto_xy(Installer& s, int x, int y) {
    const platform::ScreenRect& w = s.screen->window;
    // The window's edges are inclusive, hence the + 1: with 0-based columns 10 to 19, x may be 1
    // to 10, and x = 10 lands on column 19.
    if (x < 1 || y < 1 || x > w.right - w.left + 1 || y > w.bottom - w.top + 1) return;
    platform::screen_set_cursor(*s.screen, w.top + y - 1, w.left + x - 1);
}

// The result can fall outside 1 to window_width, since select_window leaves the cursor where it
// was: cursor column 4 with a window starting at column 10 gives -5.
int where_x(const Installer& s) { return s.screen->cursor_column - s.screen->window.left + 1; }
int where_y(const Installer& s) { return s.screen->cursor_row - s.screen->window.top + 1; }
int window_width(const Installer& s) { return s.screen->window.right - s.screen->window.left + 1; }
int window_height(const Installer& s) { return s.screen->window.bottom - s.screen->window.top + 1; }

TextState text_state(const Installer& s) {
    const platform::ScreenRect& w = s.screen->window;
    TextState t;
    t.left = int16_t(w.left + 1);
    t.top = int16_t(w.top + 1);
    t.right = int16_t(w.right + 1);
    t.bottom = int16_t(w.bottom + 1);
    t.attribute = s.text_attribute;
    t.cursor_x = int16_t(where_x(s));
    t.cursor_y = int16_t(where_y(s));
    return t;
}

void set_text_state(Installer& s, const TextState& t) {
    // The window must come first: goto_xy measures against the current window, and text_window
    // moves the cursor. If the recorded cursor lay outside its window, goto_xy ignores it and the
    // cursor stays at the top-left cell.
    text_window(s, t.left, t.top, t.right, t.bottom);
    goto_xy(s, t.cursor_x, t.cursor_y);
    s.text_attribute = t.attribute;
}

void text_colour(Installer& s, int foreground) {
    // The low four bits hold the foreground and the high four the background: 0x17 with foreground
    // 14 becomes 0x1E. Larger numbers lose their upper bits.
    s.text_attribute = uint8_t((s.text_attribute & 0xF0) | (foreground & 0x0F));
}

void text_background(Installer& s, int background) {
    s.text_attribute = uint8_t((s.text_attribute & 0x0F) | ((background & 0x0F) << 4));
}

void put_char(Installer& s, uint8_t ch) { platform::screen_put_char(*s.screen, ch, s.text_attribute); }

void write_text(Installer& s, const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) put_char(s, uint8_t(text[i]));
}

void write_string(Installer& s, const char* text) { write_text(s, text, strlen(text)); }

void put_char_at(Installer& s, int x, int y, uint8_t ch) {
    // goto_xy makes the same test but only returns silently; without this one the character would
    // be drawn wherever the cursor happened to be.
    if (x < 1 || y < 1 || x > window_width(s) || y > window_height(s)) return;
    goto_xy(s, x, y);
    put_char(s, ch);
}

void clear_window(Installer& s) {
    platform::screen_blank(*s.screen, s.screen->window, s.text_attribute);
    platform::screen_set_cursor(*s.screen, s.screen->window.top, s.screen->window.left);
}

void set_auto_scroll(Installer& s, bool on) { platform::screen_set_auto_scroll(*s.screen, on); }

} // namespace installer
