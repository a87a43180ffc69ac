// input_line.cpp - the one-line editor of INPUT.
//
// The field starts at the cursor. Until the user edits it the default text
// is "untouched": Enter takes it as it is, a character typed first replaces
// it, and any other key first (an arrow, Home) starts editing it. Insert
// mode is on at the start (underline cursor); Insert toggles overwrite mode
// (block cursor). A left click cancels like Esc, a right click accepts like
// Enter.
//
// The field is what the caller's buffer and a variable can hold: at most
// 127 characters, and no wider than the window from the cursor on, so the
// field never wraps into the next row. A default text longer than the field
// is cut to it; a typed character is ignored once the edit position stands
// at the end of the field.
#include <cstring>

#include "installer/events.h"
#include "installer/mouse.h"
#include "installer/screen_ui.h"
#include "installer/text_console.h"
#include "platform/keys.h"

namespace installer {

namespace {

using namespace platform;  // the key codes of keys.h

// Waits for a key or a click; -1 when the program is ending.
int next_key(Installer& s) {
    int buttons = 0, column = 0, row = 0;
    for (;;) {
        if (s.ending) return -1;
        if (key_waiting(s)) {
            int key = get_key(s);
            if (key != -1) return key;
            continue;
        }
        if (s.ending) return -1;
        int key = -1;
        if (mouse_presses(s, 0, &buttons, &column, &row) > 0) key = key_escape;
        if (mouse_presses(s, 1, &buttons, &column, &row) > 0) key = key_enter;
        if (key != -1) {
            mouse_wait_release(s);
            return s.ending ? -1 : key;
        }
        if (platform::keyboard_ended(*s.keyboard)) {
            exit_program(s, exit_break);
            return -1;
        }
        flush_screen(s);
        platform::keyboard_wait(*s.keyboard, *s.clock, 1000);
    }
}

} // namespace

int input_line(Installer& s, char* buffer, const char* default_text, int max_length,
               int foreground, int background) {
    int buttons = 0, column = 0, row = 0;
    mouse_presses(s, 0, &buttons, &column, &row);
    mouse_presses(s, 1, &buttons, &column, &row);

    const int x = where_x(s);
    const int y = where_y(s);
    int room = window_width(s) - x + 1;
    if (max_length > longest_input) max_length = longest_input;
    if (max_length > room) max_length = room;
    if (max_length < 0) max_length = 0;

    memset(buffer, 0, size_t(max_length) + 1);
    size_t given = strlen(default_text);
    int length = given > size_t(max_length) ? max_length : int(given);
    memcpy(buffer, default_text, size_t(length));
    int p = length;
    bool insert = true;
    bool untouched = true;

    // A field that reaches the window's last cell must not scroll it.
    set_auto_scroll(s, false);
    mouse_hide(s);
    set_colours(s, foreground, background);
    repeat_char(s, ' ', max_length);
    goto_xy(s, x, y);
    write_text(s, buffer, size_t(length));
    set_cursor_type(s, platform::CursorShape::underline);

    int key = -1;
    for (;;) {
        mouse_show(s);
        key = next_key(s);
        mouse_hide(s);
        if (key == -1) break;
        if (untouched && (key < 32 || key > 255)) {
            goto_xy(s, x, y);
            write_text(s, buffer, size_t(length));
            untouched = false;
        }
        if (key == key_escape || key == key_ctrl_c || key == key_enter) break;
        switch (key) {
        case key_insert:
            insert = !insert;
            set_cursor_type(s, insert ? platform::CursorShape::underline : platform::CursorShape::block);
            continue;
        case key_left:
            if (p > 0) --p;
            goto_xy(s, x + p, y);
            continue;
        case key_home:
            p = 0;
            goto_xy(s, x + p, y);
            continue;
        case key_end:
            p = length;
            goto_xy(s, x + p, y);
            continue;
        case key_right:
            if (p < length) ++p;
            goto_xy(s, x + p, y);
            continue;
        case key_backspace:
        case key_delete:
            if (key == key_backspace) {
                if (p == 0) continue;
                --p;
            } else if (p >= length) {
                continue;
            }
            memmove(buffer + p, buffer + p + 1, size_t(length - p));
            --length;
            goto_xy(s, x, y);
            write_text(s, buffer, size_t(length));
            put_char(s, ' ');
            goto_xy(s, x + p, y);
            continue;
        default:
            break;
        }
        if (key < 32 || key > 255) continue;
        if (!untouched && p >= max_length) continue;
        if (untouched) {
            goto_xy(s, x, y);
            repeat_char(s, ' ', length);
            memset(buffer, 0, size_t(max_length) + 1);
            length = 0;
            p = 0;
            untouched = false;
            goto_xy(s, x, y);
        }
        if (p >= max_length) continue;  // a field of no characters takes none
        if (insert && length < max_length) {
            memmove(buffer + p + 1, buffer + p, size_t(length - p));
            ++length;
            buffer[length] = '\0';
            goto_xy(s, x, y);
            write_text(s, buffer, size_t(length));
            goto_xy(s, x + p, y);
        }
        put_char(s, uint8_t(key));
        buffer[p] = char(key);
        if (p == length) buffer[++length] = '\0';
        ++p;
    }
    set_auto_scroll(s, true);
    set_cursor_type(s, platform::CursorShape::hidden);
    mouse_show(s);
    return key == key_enter ? 1 : 0;
}

} // namespace installer
