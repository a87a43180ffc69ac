// screen_ui.cpp - frames, windows, message boxes, colours and screen saves.
//
// The drawing follows the text console's rules (window-relative positions,
// teletype output); what it adds is clipping. Coordinates are first brought
// into a range far beyond the screen (so that no sum or loop over them can
// overflow or run long), and every cell is drawn only when it lies on the
// window, so a frame, a margin or a shadow that reaches off the screen is
// cut at its edge.
#include "installer/screen_ui.h"

#include <cstring>

#include "installer/mouse.h"
#include "installer/text_console.h"

namespace installer {

// Indexed by the scheme, which doubles as the background colour: scheme 4 gives 15 on 4.
// draw_message_box masks the scheme to 0..7, so the index stays inside the table.
const uint8_t message_scheme_foreground[8] = {7, 11, 11, 0, 15, 15, 11, 0};

namespace {

// Every coordinate beyond this lies far off the screen either way.
constexpr int coordinate_limit = 10000;

int limit(int v) {
    return v < -coordinate_limit ? -coordinate_limit : v > coordinate_limit ? coordinate_limit : v;
}

int max_of(int a, int b) { return a > b ? a : b; }
int min_of(int a, int b) { return a < b ? a : b; }

} // namespace

void init_video(Installer& s) {
    // The mode is noted before any switch so that shut_down can return to it. A mode that is
    // neither colour nor mono is switched to colour and counts as colour from then on.
    uint8_t mode = s.screen->video_mode;
    s.video.colour_display = mode != platform::video_mode_mono;
    s.video.start_video_mode = mode;
    if (mode != platform::video_mode_colour && mode != platform::video_mode_mono)
        platform::screen_set_video_mode(*s.screen, platform::video_mode_colour);
}

void set_cursor_type(Installer& s, platform::CursorShape shape) {
    s.video.cursor_type = shape;
    platform::screen_set_cursor_shape(*s.screen, shape);
}

void flush_screen(Installer& s) {
    if (s.screen->backend != platform::ScreenBackend::terminal) return;
    platform::screen_flush(*s.screen);
    s.video.flushed_at_ms = platform::clock_ms(*s.clock);
}

void flush_screen_when_due(Installer& s) {
    if (s.screen->backend != platform::ScreenBackend::terminal) return;
    if (platform::clock_ms(*s.clock) - s.video.flushed_at_ms >= flush_interval_ms) flush_screen(s);
}

void set_colours(Installer& s, int foreground, int background) {
    // On a monochrome display only 0 on 7 (inverse) passes unchanged; any other pair, such as 14
    // on 1, becomes 7 on 0.
    if (!s.video.colour_display && !(foreground == 0 && background == 7)) {
        foreground = 7;
        background = 0;
    }
    text_colour(s, foreground);
    text_background(s, background);
}

void repeat_char(Installer& s, uint8_t ch, int count) {
    // The cap bounds the loop to one screenful. A zero or negative count writes nothing, which
    // draw_progress_box relies on when its bar is narrower than 16.
    if (count > platform::screen_cell_count) count = platform::screen_cell_count;
    for (int i = 0; i < count; ++i) put_char(s, ch);
}

void center_text(Installer& s, const char* text) {
    // Ten characters start at column 36 and end at 45. From 82 characters on the result drops
    // below 1 and column 1 is used instead.
    int column = 41 - int(strlen(text) / 2);
    goto_xy(s, column < 1 ? 1 : column, where_y(s));
    write_string(s, text);
}

void draw_frame(Installer& s, int x1, int y1, int x2, int y2, int foreground, int background,
                bool double_line) {
    x1 = limit(x1);
    y1 = limit(y1);
    x2 = limit(x2);
    y2 = limit(y2);
    // Without this, a character put into the bottom right cell could scroll the window. Scrolling
    // is switched on at the end whatever it was before, so a caller that wants it off must do so
    // after this call.
    set_auto_scroll(s, false);
    set_colours(s, foreground, background);
    // A line: widened so that the loops below cover the ends the caller gave.
    if (x1 == x2) {
        // A vertical line from row 5 to 8 becomes 4 to 9, and the loop, which leaves out both
        // ends, then draws 5 to 8. A single cell is widened here too, so the next test fails and
        // it is drawn as a vertical stroke.
        --y1;
        ++y2;
    }
    if (y1 == y2) {
        --x1;
        ++x2;
    }
    const FrameChars& c = double_line ? double_frame : single_frame;
    // The bounds clip only x, and those of the next loop only y. The fixed coordinate may still
    // lie outside the window and is left to put_char_at.
    for (int x = max_of(x1 + 1, 1); x <= min_of(x2 - 1, window_width(s)); ++x) {
        put_char_at(s, x, y1, c.horizontal);
        put_char_at(s, x, y2, c.horizontal);
    }
    for (int y = max_of(y1 + 1, 1); y <= min_of(y2 - 1, window_height(s)); ++y) {
        put_char_at(s, x1, y, c.vertical);
        put_char_at(s, x2, y, c.vertical);
    }
    // A line has no corners; drawing them would put corner characters just beyond its ends.
    if (x1 != x2 && y1 != y2) {
        put_char_at(s, x1, y1, c.top_left);
        put_char_at(s, x1, y2, c.bottom_left);
        put_char_at(s, x2, y2, c.bottom_right);
        put_char_at(s, x2, y1, c.top_right);
    }
    set_auto_scroll(s, true);
}

// Takes screen positions, not window ones, and keeps the character while replacing its attribute.
// The platform counts from 0, so column 10, row 5 is passed as row 4, column 9. The cursor is put
// back, so callers can shade between writes.
void shade_cell(Installer& s, int x, int y) {
    if (x < 1 || x > platform::screen_columns || y < 1 || y > platform::screen_rows) return;
    platform::Screen& screen = *s.screen;
    int row = screen.cursor_row;
    int column = screen.cursor_column;
    platform::screen_set_cursor(screen, y - 1, x - 1);
    platform::screen_write_char(screen, platform::screen_char_at(screen, y - 1, x - 1),
                                shadow_attribute, 1);
    screen.cursor_row = row;
    screen.cursor_column = column;
}

void open_window(Installer& s, int x1, int y1, int x2, int y2, int foreground, int background,
                 const char* title) {
    x1 = limit(x1);
    y1 = limit(y1);
    x2 = limit(x2);
    y2 = limit(y2);
    // Remembered so that a pointer which was already hidden stays hidden at the end.
    bool shown = s.mouse.pointer_shown;
    if (shown) mouse_hide(s);

    bool colour = s.video.colour_display;
    int left = x1, top = y1, right = x2, bottom = y2;
    // On a colour display the box gets a margin of three columns and one row on each side; a
    // monochrome one has neither margin nor shadow.
    if (colour) {
        left -= 3;
        top -= 1;
        right += 3;
        bottom += 1;
    } else {
        foreground = 7;
        background = 0;
    }
    // The margin is cut at the screen's edges.
    left = max_of(left, 1);
    top = max_of(top, 1);
    right = min_of(right, platform::screen_columns);
    bottom = min_of(bottom, platform::screen_rows);
    // A box wholly off the screen fails this test: x1 = 100 gives left 97 but right 80, and there
    // is nothing to clear.
    if (left <= right && top <= bottom) {
        text_window(s, left, top, right, bottom);
        text_background(s, background);
        clear_window(s);
    }
    // Needed before the frame, because its coordinates are screen positions and would otherwise be
    // taken relative to the margin window.
    whole_screen_window(s);

    draw_frame(s, x1, y1, x2, y2, foreground, background, true);
    text_colour(s, foreground);
    text_background(s, background);

    size_t length = strlen(title);
    // With x1 = 21, x2 = 60 and a title of 9 characters, start is 21 + (39 - 9) / 2 = 36: a blank
    // there, the title in 37 to 45, a blank in 46. A title longer than the frame starts at column
    // 1.
    int start = int(length) <= x2 - x1 ? x1 + (x2 - x1 - int(length)) / 2 : 1;
    if (length > 0 && start >= 1 && start <= platform::screen_columns && y1 >= 1 &&
        y1 <= platform::screen_rows) {
        goto_xy(s, start, y1);
        put_char(s, ' ');
        write_string(s, title);
        put_char(s, ' ');
    }

    if (colour) {
        // The margin ends at x2 + 3 and y2 + 1, so the shadow takes the row below it and the two
        // columns to its right. Starting at x1 and y1 rather than at the margin's corner makes it
        // look offset.
        for (int x = max_of(x1, 1); x <= min_of(x2 + 5, platform::screen_columns); ++x)
            shade_cell(s, x, y2 + 2);
        for (int y = max_of(y1, 1); y <= min_of(y2 + 1, platform::screen_rows); ++y) {
            shade_cell(s, x2 + 4, y);
            shade_cell(s, x2 + 5, y);
        }
    }
    goto_xy(s, x1, y1 + 1);
    if (shown) mouse_show(s);
}

void centered_window(Installer& s, int width, int height, int foreground, int background,
                     const char* title) {
    width = limit(width);
    height = limit(height);
    // Width 20 gives columns 31 to 50; an odd width loses one column. Height is the distance
    // between the frame lines, not the row count: 2 gives rows 11 to 13, leaving row 12 for text.
    open_window(s, 41 - width / 2, (25 - height) / 2, 40 + width / 2, (height + 25) / 2,
                foreground, background, title);
}

void draw_message_box(Installer& s, const char* title, const char* text, int scheme) {
    whole_screen_window(s);
    scheme &= 7;
    // Half the length, rounded down, sizes and places everything. Ten characters give h = 5, a
    // frame from column 33 to 48 and text from 36 to 45, with two blanks on either side.
    int h = int(strlen(text) / 2);
    int foreground = message_scheme_foreground[scheme];
    centered_window(s, 2 * h + 6, 2, foreground, scheme, title);
    goto_xy(s, 41 - h < 1 ? 1 : 41 - h, 12);
    set_colours(s, foreground, scheme);
    write_string(s, text);
}

void message_box(Installer& s, const char* title, const char* text, int scheme, int timeout) {
    bool restore = scheme < 1000;
    if (restore) save_screen(s);
    draw_message_box(s, title, text, restore ? scheme : scheme - 1000);
    wait_key_or_click(s, int16_t(uint16_t(timeout)));
    // A wait that the end of the program broke off leaves the box on the
    // last screen, where the user sees what was asked.
    if (restore && !s.ending) restore_screen(s);
}

bool save_rect(Installer& s, int x1, int y1, int x2, int y2, uint8_t* buffer, size_t capacity) {
    bool shown = s.mouse.pointer_shown;
    if (shown) mouse_hide(s);
    // Converts the 1-based corners, both included, to the platform's 0-based ones.
    platform::ScreenRect r = {y1 - 1, x1 - 1, y2 - 1, x2 - 1};
    bool ok = buffer != nullptr && platform::screen_copy_out(*s.screen, r, buffer, capacity);
    if (shown) mouse_show(s);
    return ok;
}

bool restore_rect(Installer& s, int x1, int y1, int x2, int y2, const uint8_t* buffer,
                  size_t size) {
    bool shown = s.mouse.pointer_shown;
    if (shown) mouse_hide(s);
    platform::ScreenRect r = {y1 - 1, x1 - 1, y2 - 1, x2 - 1};
    bool ok = buffer != nullptr && platform::screen_copy_in(*s.screen, r, buffer, size);
    if (shown) mouse_show(s);
    return ok;
}

void save_screen(Installer& s) {
    s.video.saved_text_state = text_state(s);
    save_rect(s, 1, 1, 80, 25, s.video.screen_save_buffer, screen_save_size);
}

void restore_screen(Installer& s) {
    restore_rect(s, 1, 1, 80, 25, s.video.screen_save_buffer, screen_save_size);
    const TextState& t = s.video.saved_text_state;
    // The window comes first, since the saved cursor position is relative to it.
    text_window(s, t.left, t.top, t.right, t.bottom);
    goto_xy(s, t.cursor_x, t.cursor_y);
}

int percent_of(int32_t done, int32_t total) {
    // Large values are scaled down first: 15000 of 60000 becomes 150 of 600, giving 25. A total
    // below 100 can become 0 here, so the zero test has to follow the scaling.
    if (done > 10000) {
        done /= 100;
        total /= 100;
    }
    if (total == 0) return 0;
    if (done > total) return 100;
    return int(int64_t(done) * 100 / total);
}

const char* file_name_part(const char* path) {
    // The result points into path and lives as long as it does. The last backslash wins, then the
    // first colon: C:\DIR\A.TXT and C:A.TXT both give A.TXT. A forward slash does not separate
    // here.
    const char* slash = strrchr(path, '\\');
    if (slash != nullptr) return slash + 1;
    const char* colon = strchr(path, ':');
    return colon != nullptr ? colon + 1 : path;
}

} // namespace installer
