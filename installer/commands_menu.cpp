// commands_menu.cpp - MENU, the framed list of choices, and GETKEY.
//
// MENU copies its items before it reads the first key, since OnKey may run
// other lines meanwhile. It is worked with the arrow keys, Home, End, Enter
// and Esc, or with the left button: pressed over an item it selects it (and
// follows the pointer while held), released there it accepts it; pressed
// outside the menu it cancels. The menu stays on the screen afterwards.
#include <cstdlib>
#include <cstring>

#include "installer/commands.h"
#include "installer/events.h"
#include "installer/mouse.h"
#include "installer/screen_ui.h"
#include "installer/text_console.h"
#include "installer/variables.h"
#include "platform/keys.h"

namespace installer {

namespace {

using namespace platform;  // the key codes of keys.h

// Far off the screen: positions beyond it cannot overflow when summed.
constexpr int32_t position_limit = 10000;

int32_t limited(int32_t v) {
    return v < -position_limit ? -position_limit : v > position_limit ? position_limit : v;
}

struct Menu {
    int x, y;          // screen position of the frame's top-left corner
    int width;         // of the widest item or the title
    int count;
    int selected;      // 1-based
    int foreground, background;
    char (*items)[argument_capacity];
};

void draw_items(Installer& s, const Menu& m) {
    mouse_hide(s);
    bool colour = s.video.colour_display;
    for (int i = 1; i <= m.count; ++i) {
        goto_xy(s, m.x + 2, m.y + i);
        if (i == m.selected)
            set_colours(s, colour ? 15 : 0, colour ? 0 : 7);
        else
            set_colours(s, colour ? m.foreground : 7, colour ? m.background : 0);
        const char* text = m.items[i - 1];
        int n = int(strlen(text));
        write_text(s, text, size_t(n));
        repeat_char(s, ' ', m.width - n);
    }
    goto_xy(s, m.x + m.width + 2, m.y + m.selected);
    mouse_show(s);
}

// Runs the menu; true when an item was accepted.
bool choose(Installer& s, Menu& m) {
    int previous_buttons = 0;
    int remembered_row = -1;
    for (;;) {
        if (s.ending) return false;
        if (key_waiting(s)) {
            int key = get_key(s);
            if (key == -1) continue;
            switch (key) {
            case key_enter: return true;
            case key_escape:
            case key_ctrl_c: return false;
            case key_up: m.selected = m.selected == 1 ? m.count : m.selected - 1; break;
            case key_down: m.selected = m.selected == m.count ? 1 : m.selected + 1; break;
            case key_home: m.selected = 1; break;
            case key_end: m.selected = m.count; break;
            default: break;
            }
            draw_items(s, m);
            continue;
        }
        if (s.ending) return false;
        if (platform::keyboard_ended(*s.keyboard)) {
            exit_program(s, exit_break);
            return false;
        }
        int c = 0, r = 0;
        int buttons = mouse_status(s, &c, &r);
        bool over = m.x < c && c < m.x + m.width + 3 && m.y - 1 < r && r < m.y + m.count;
        if (buttons == 1) {
            if (over) {
                m.selected = r - m.y + 1;
                if (r != remembered_row) draw_items(s, m);
                remembered_row = r;
            } else if (previous_buttons == 0) {
                return false;
            }
        } else if (buttons == 0 && previous_buttons == 1) {
            if (over) {
                m.selected = r - m.y + 1;
                return true;
            }
        } else {
            remembered_row = -1;
        }
        previous_buttons = buttons;
        flush_screen(s);
        platform::keyboard_wait(*s.keyboard, *s.clock, 1000);
    }
}

} // namespace

void command_menu(Installer& s, const char* target) {
    const ArgumentList& a = s.arguments;
    if (a.count <= 6) return;
    Menu m;
    m.count = a.count - 6 > max_menu_items ? max_menu_items : a.count - 6;
    int32_t def = a.entries[4].number;
    if (def < 1 || def > m.count) {
        set_variable(s, target, "0");
        return;
    }
    TextState t = text_state(s);
    m.x = limited(a.entries[0].number) + t.left - 1;
    m.y = limited(a.entries[1].number) + t.top - 1;
    m.foreground = colour_argument(s, 2);
    m.background = colour_argument(s, 3);
    m.selected = int(def);

    m.items = static_cast<char(*)[argument_capacity]>(malloc(sizeof *m.items * size_t(m.count)));
    if (m.items == nullptr) {
        raise_error(s, InstallError::out_of_memory);
        return;
    }
    m.width = int(strlen(a.entries[5].text));
    for (int i = 0; i < m.count; ++i) {
        memcpy(m.items[i], a.entries[6 + i].text, argument_capacity);
        int n = int(strlen(m.items[i]));
        if (n > m.width) m.width = n;
    }
    open_window(s, m.x, m.y, m.x + m.width + 3, m.y + m.count + 1, m.foreground, m.background,
                a.entries[5].text);
    draw_items(s, m);
    bool accepted = choose(s, m);
    free(m.items);
    if (s.ending) return;
    mouse_wait_release(s);
    if (s.ending) return;
    set_number_variable(s, target, accepted ? m.selected : 0);
}

void command_getkey(Installer& s, const char* target) {
    int key = -1;
    while (key == -1 && !s.ending) key = get_key(s);
    if (s.ending) return;
    set_number_variable(s, target, key);
}

} // namespace installer
