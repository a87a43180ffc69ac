// commands_screen.cpp - the commands that draw: TEXT, GOTOXY, SETCOLOR,
// CTEXT, WINDOW, CLRSCR, BOX, MESSAGE, INPUT, SAVESCR, RESTSCR and OUTTEXT.
//
// Each runs with the script's window, cursor and colours already applied
// and keeps the script's screen state up to date where the language says
// so. Coordinates are the script window's, except WINDOW's, which are the
// screen's.
#include <cstdlib>
#include <cstring>

#include "platform/ansi_text.h"
#include "installer/commands.h"
#include "installer/events.h"
#include "archive/ascii.h"
#include "installer/interpreter.h"
#include "installer/mouse.h"
#include "installer/screen_ui.h"
#include "installer/text_console.h"
#include "installer/variables.h"

namespace installer {

namespace {

// Draws for the script and mirrors the outcome into s.view, the script's own record of its window,
// cursor and colours. TEXT and CTEXT share write_texts, which reads the cursor back from the
// console; the commands that set a state store it directly. BOX and MESSAGE leave s.view alone, so
// the script's own window and cursor outlast them. SAVESCR and RESTSCR pass cells and text state
// through s.slots, and OUTTEXT keeps its open block in s.flow between its ON and OFF lines.
const Argument& arg(const Installer& s, int i) { return s.arguments.entries[i]; }

// Reads the real position back, since wrapping and scrolling make it impractical to work out from
// the text's length.
void store_cursor(Installer& s) {
    s.view.cursor_column = int16_t(where_x(s));
    s.view.cursor_row = int16_t(where_y(s));
}

// The arguments are written back to back, with no separator and no newline added.
void write_texts(Installer& s) {
    mouse_hide(s);
    for (int i = 0; i < s.arguments.count; ++i) write_string(s, arg(s, i).text);
    store_cursor(s);
    mouse_show(s);
}

} // namespace

// Zero needs its own test, as the formula would wrap it to 65535 and give 15. Otherwise 1 gives 0,
// 17 gives 0 again, and -1, taken as 65535, gives 14.
int slot_index(int32_t number) {
    if (number == 0) return 0;
    uint16_t n = uint16_t(uint32_t(number));
    return uint16_t(n - 1) % screen_slot_count;
}

void command_text(Installer& s) { write_texts(s); }

// The view takes the requested position, cut to 16 bits, rather than reading it back as
// store_cursor does.
void command_gotoxy(Installer& s) {
    int32_t column = arg(s, 0).number;
    int32_t row = arg(s, 1).number;
    goto_xy(s, column, row);
    s.view.cursor_column = int16_t(column);
    s.view.cursor_row = int16_t(row);
}

void command_setcolor(Installer& s) {
    s.view.foreground = int16_t(colour_argument(s, 0));
    s.view.background = int16_t(colour_argument(s, 1));
    set_colours(s, s.view.foreground, s.view.background);
}

void command_ctext(Installer& s) {
    int total = 0;
    for (int i = 0; i < s.arguments.count; ++i) total += int(strlen(arg(s, i).text));
    // In a window of columns 1 to 80, ten characters start at (80 - 10) / 2 + 1 = 36 and end at
    // 45. An odd spare column falls on the right.
    int column = (s.view.right - s.view.left + 1 - total) / 2 + 1;
    goto_xy(s, column, where_y(s));
    write_texts(s);
}

void command_window(Installer& s) {
    mouse_hide(s);
    int32_t n[4];
    for (int i = 0; i < 4; ++i) n[i] = arg(s, i).number;
    text_window(s, n[0], n[1], n[2], n[3]);
    s.view.left = int16_t(n[0]);
    s.view.top = int16_t(n[1]);
    s.view.right = int16_t(n[2]);
    s.view.bottom = int16_t(n[3]);
    // Cursor positions count from the window's corner, so 1,1 is its top left wherever the window
    // lies on the screen.
    s.view.cursor_column = 1;
    s.view.cursor_row = 1;
    mouse_show(s);
}

void command_clrscr(Installer& s) {
    mouse_hide(s);
    clear_window(s);
    if (s.arguments.count > 0) {
        // A quoted argument gives its first character, an unquoted one a character code: "6" fills
        // with the digit, 65 with the letter A. Codes keep their low byte.
        uint8_t fill = arg(s, 0).quoted ? uint8_t(arg(s, 0).text[0]) : uint8_t(arg(s, 0).number);
        // Filling the bottom right cell would otherwise scroll the window and leave the last row
        // unfilled.
        set_auto_scroll(s, false);
        int width = window_width(s);
        int height = window_height(s);
        for (int y = 1; y <= height; ++y) {
            goto_xy(s, 1, y);
            repeat_char(s, fill, width);
        }
        set_auto_scroll(s, true);
    }
    s.view.cursor_column = 1;
    s.view.cursor_row = 1;
    mouse_show(s);
}

void command_box(Installer& s) {
    mouse_hide(s);
    // Only the first letter counts, so "Double" and "d" choose the same frame.
    char style = arg(s, 6).text[0];
    draw_frame(s, arg(s, 0).number, arg(s, 1).number, arg(s, 2).number, arg(s, 3).number,
               colour_argument(s, 4), colour_argument(s, 5), style == 'D' || style == 'd');
    mouse_show(s);
}

// Arguments 0 and 1 are the colours, 2 the title and the rest the lines. The title counts towards
// the width. The height passed is one more than the number of lines, each of which is followed by
// a newline: five arguments make two lines and a height of 3.
void command_message(Installer& s) {
    int count = s.arguments.count;
    int longest = 0;
    for (int i = 2; i < count; ++i) {
        int n = int(strlen(arg(s, i).text));
        if (n > longest) longest = n;
    }
    mouse_hide(s);
    centered_window(s, longest + 6, count - 2, colour_argument(s, 0), colour_argument(s, 1),
                    arg(s, 2).text);
    for (int i = 3; i < count; ++i) {
        center_text(s, arg(s, i).text);
        put_char(s, '\n');
    }
    mouse_show(s);
}

void command_input(Installer& s, const char* target) {
    // Copied first: a key read below may run OnKey, which reuses the
    // argument list.
    char name[name_capacity];
    copy_name(name, arg(s, 2).raw_name);
    char initial[argument_capacity];
    memcpy(initial, arg(s, 3).text, sizeof initial);
    int length = arg(s, 4).number;
    int foreground = colour_argument(s, 0);
    int background = colour_argument(s, 1);

    char buffer[longest_input + 1];
    int accepted = input_line(s, buffer, initial, length, foreground, background);
    if (s.ending) return;
    // A cancelled input leaves the named variable as it was. The target is set first, so if both
    // names are the same, the typed text is what remains.
    if (accepted) {
        set_variable(s, target, "1");
        set_variable(s, name, buffer);
    } else {
        set_variable(s, target, "0");
    }
}

void command_savescr(Installer& s) {
    ScreenSlot& slot = s.slots[slot_index(arg(s, 0).number)];
    // A slot's buffer is allocated on first use and overwritten by later saves. If the allocation
    // fails the slot stays empty, and RESTSCR on it does nothing.
    if (slot.cells == nullptr) {
        slot.cells = static_cast<uint8_t*>(malloc(platform::screen_bytes));
        if (slot.cells == nullptr) return;
    }
    slot.state = text_state(s);
    save_rect(s, 1, 1, 80, 25, slot.cells, platform::screen_bytes);
}

void command_restscr(Installer& s) {
    const ScreenSlot& slot = s.slots[slot_index(arg(s, 0).number)];
    if (slot.cells == nullptr) return;
    restore_rect(s, 1, 1, 80, 25, slot.cells, platform::screen_bytes);
    const TextState& t = slot.state;
    set_text_state(s, t);
    // The view must follow the restored console state, or it would still describe the screen
    // before the restore. The slot keeps its contents and can be restored again.
    s.view.left = t.left;
    s.view.top = t.top;
    s.view.right = t.right;
    s.view.bottom = t.bottom;
    s.view.cursor_column = t.cursor_x;
    s.view.cursor_row = t.cursor_y;
    // The attribute holds the foreground in its low four bits and the background above them: 0x1E
    // gives 14 and 1.
    s.view.foreground = int16_t(t.attribute & 0x0F);
    s.view.background = int16_t(t.attribute >> 4);
}

void command_outtext(Installer& s) {
    int count = s.arguments.count;
    if (count < 1 || count > 2) return;
    const char* last = arg(s, count - 1).text;
    FlowState& f = s.flow;
    if (zok::equal_ignoring_ascii_case(last, "ON")) {
        f.text_block_start = s.script.position;
        f.text_block_open = true;
        return;
    }
    if (!zok::equal_ignoring_ascii_case(last, "OFF")) return;
    // An OFF with no open block has nothing to show.
    if (!f.text_block_open) return;
    f.text_block_open = false;
    int32_t start = f.text_block_start;
    int32_t end = s.script.line_start;
    if (start < 0 || end <= start || end > s.script.total_length) return;
    const uint8_t* bytes = s.script.text + start;
    size_t length = size_t(end - start);
    mouse_hide(s);
    if (zok::equal_ignoring_ascii_case(arg(s, 0).text, "ANSI")) {
        // The renderer works on the whole screen, as the BIOS does.
        platform::ScreenRect window = s.screen->window;
        platform::screen_set_window(*s.screen, platform::whole_screen);
        platform::render_ansi_text(*s.screen, bytes, uint16_t(length), s.video.colour_display ? 1 : 0);
        platform::screen_set_window(*s.screen, window);
    } else {
        for (size_t i = 0; i < length; ++i) put_char(s, bytes[i]);
        store_cursor(s);
    }
    mouse_show(s);
}

void free_screen_slots(Installer& s) {
    for (ScreenSlot& slot : s.slots) {
        free(slot.cells);
        // A null pointer marks the slot empty, so a second call is harmless and SAVESCR can
        // allocate again.
        slot.cells = nullptr;
    }
}

} // namespace installer
