// progress.cpp - the progress box and the keyboard polling.
//
// All positions are screen positions; the installation draws in the whole
// screen. A box that DEFBAR puts partly off the screen is cut at its edge:
// a line whose start lies off the screen is left out (the text console
// would otherwise write it at the cursor, wherever that stands), and the
// screen never scrolls while the box is drawn.
#include "installer/progress.h"

#include <cstdio>
#include <cstring>

#include "installer/mouse.h"
#include "installer/screen_ui.h"
#include "installer/text_console.h"

namespace installer {

namespace {

constexpr uint8_t full_block = 0xDB;
constexpr uint8_t light_shade = 0xB0;
constexpr int dark_grey = 8;

// The name line holds a blank, the name and the percentage from column
// bar_width - 2 of the box on: room for bar_width - 4 characters. A longer
// name keeps its end, which tells files apart, behind "...".
constexpr int name_room_limit = max_bar_width - 4;
void shown_name(const char* name, int room, char* out) {
    room = room < 4 ? 4 : room > name_room_limit ? name_room_limit : room;
    size_t length = strlen(name);
    if (length <= size_t(room)) {
        memcpy(out, name, length + 1);
        return;
    }
    memcpy(out, "...", 3);
    memcpy(out + 3, name + length - size_t(room - 3), size_t(room - 3) + 1);
}

// Moves the cursor to a screen cell; false when it lies off the screen.
bool move_to(Installer& s, int x, int y) {
    if (x < 1 || x > platform::screen_columns || y < 1 || y > platform::screen_rows) return false;
    goto_xy(s, x, y);
    return true;
}

} // namespace

void poll_keys(Installer& s) {
    while (!s.ending && key_waiting(s)) get_key(s);
    flush_screen_when_due(s);
}

void draw_progress_box(Installer& s) {
    const InstallSettings& b = s.settings;
    const bool colour = s.video.colour_display;
    const int x = b.bar_column, y = b.bar_row, width = b.bar_width;
    whole_screen_window(s);
    draw_frame(s, x, y, x + width + 3, y + 3, colour ? b.bar_text_colour : 0,
               colour ? b.bar_text_background : 7, false);
    set_auto_scroll(s, false);
    if (move_to(s, x + 1, y + 1)) {
        if (colour && s.run.solid_skip) text_colour(s, dark_grey);
        char name[name_room_limit + 1];
        int room = width - 4;
        shown_name(file_name_part(s.run.archive.name), room, name);
        put_char(s, ' ');
        write_string(s, name);
        repeat_char(s, ' ', room - int(strlen(name)));
        write_string(s, "  0% ");
    }
    if (move_to(s, x + 1, y + 2)) {
        put_char(s, ' ');
        if (colour) set_colours(s, b.bar_empty_colour, 0);
        bool blocks = colour && b.bar_fill_colour != b.bar_empty_colour;
        repeat_char(s, blocks ? full_block : light_shade, width);
        if (colour) set_colours(s, b.bar_text_colour, b.bar_text_background);
        put_char(s, ' ');
    }
    set_auto_scroll(s, true);
}

void update_progress(Installer& s) {
    poll_keys(s);
    if (s.ending) return;
    const InstallSettings& b = s.settings;
    const bool colour = s.video.colour_display;
    const uint32_t total = s.run.archive.entry.unpacked_size;
    const uint32_t written = s.run.written;
    int filled = b.bar_width;
    int percent = 100;
    if (total != 0) {
        // In 64 bits: 32 would wrap beyond 56 MB and make the bar stall.
        uint64_t cells = uint64_t(written) * b.bar_width / total;
        filled = cells < b.bar_width ? int(cells) : int(b.bar_width);
        percent = percent_of(int32_t(written), int32_t(total));
    }
    mouse_hide(s);
    if (b.bar_enabled) {
        whole_screen_window(s);
        set_auto_scroll(s, false);
        const int x = b.bar_column, y = b.bar_row;
        if (colour) set_colours(s, b.bar_fill_colour, 0);
        else set_colours(s, 0, 7);
        if (move_to(s, x + 2, y + 2)) repeat_char(s, full_block, filled);
        if (move_to(s, x + b.bar_width - 2, y + 1)) {
            if (colour) {
                set_colours(s, b.bar_text_colour, b.bar_text_background);
                if (s.run.solid_skip) text_colour(s, dark_grey);
            }
            char text[8];
            snprintf(text, sizeof text, "%3d%%", percent);
            write_string(s, text);
        }
        set_auto_scroll(s, true);
    }
    mouse_show(s);
    flush_screen_when_due(s);
}

} // namespace installer
