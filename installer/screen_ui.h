// screen_ui.h - the installer's drawing and input primitives: frames,
// framed windows with margin, title and shadow, message boxes, the wait for
// a key or a click, the key reader that feeds every key through OnKey, the
// one-line editor, screen saves, and colours that degrade to two pairs on a
// monochrome display.
//
// Coordinates are 1-based (column x, row y). Drawing is clipped: a frame,
// a window, a shadow or a title that reaches off the window or the screen
// draws the part that lies on it and nothing elsewhere, whatever numbers a
// script passes. Every text is written literally.
#pragma once

#include <cstddef>
#include <cstdint>

#include "installer/state.h"

namespace installer {

// Frame characters of code page 437.
struct FrameChars {
    uint8_t horizontal, vertical, top_left, top_right, bottom_left, bottom_right;
};
constexpr FrameChars single_frame = {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
constexpr FrameChars double_frame = {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};

constexpr uint8_t shadow_attribute = 0x08;

// The foreground of a message scheme, which is also the box's background.
extern const uint8_t message_scheme_foreground[8];

void init_video(Installer& s);
void set_cursor_type(Installer& s, platform::CursorShape shape);

// Shows the screen on the terminal (nothing headless). Called before every
// wait, so that the user sees what the program has drawn.
void flush_screen(Installer& s);

// How often the screen reaches the terminal while work goes on: eight times
// a second, often enough for a progress box that moves and seldom enough
// that drawing costs the work nothing.
constexpr int64_t flush_interval_ms = 125;

// The same, when flush_interval_ms have passed since the screen last
// reached the terminal: called as work goes on (every script line, every
// piece the installation reads or writes).
void flush_screen_when_due(Installer& s);

void set_colours(Installer& s, int foreground, int background);
void repeat_char(Installer& s, uint8_t ch, int count);
void center_text(Installer& s, const char* text);
void draw_frame(Installer& s, int x1, int y1, int x2, int y2, int foreground, int background,
                bool double_line);
void shade_cell(Installer& s, int x, int y);
void open_window(Installer& s, int x1, int y1, int x2, int y2, int foreground, int background,
                 const char* title);
void centered_window(Installer& s, int width, int height, int foreground, int background,
                     const char* title);
void draw_message_box(Installer& s, const char* title, const char* text, int scheme);
// A scheme of 1000 or more leaves the box on the screen after the wait, and
// so does every box whose wait the end of the program broke off.
void message_box(Installer& s, const char* title, const char* text, int scheme, int timeout);

// Returns after timeout clock ticks (<= 0: none), at a key (consumed) or at a
// click of the left or right button. Without a time-out, the end of the
// input ends the program (exit code 9).
void wait_key_or_click(Installer& s, int32_t timeout);

// True when a key can be read at once (a mouse report in front is taken).
bool key_waiting(Installer& s);

// One key through OnKey: the key, or -1 when OnKey dropped it, the program
// is ending, or the input ended (which ends the program with exit code 9).
int get_key(Installer& s);

// The longest text input_line edits: what a variable can hold.
constexpr int longest_input = value_capacity - 1;

// The one-line editor at the cursor. buffer holds longest_input + 1 bytes.
// The field is max_length characters, cut to longest_input and to the
// window's right edge; a longer default text is cut to the field. Returns 1
// when Enter (or a right click) accepted the text, 0 when Esc, Ctrl-C or a
// left click cancelled it or the program is ending.
int input_line(Installer& s, char* buffer, const char* default_text, int max_length,
               int foreground, int background);

// Screen rectangles, 2 bytes a cell, row by row; false when the rectangle
// does not lie on the screen.
bool save_rect(Installer& s, int x1, int y1, int x2, int y2, uint8_t* buffer, size_t capacity);
bool restore_rect(Installer& s, int x1, int y1, int x2, int y2, const uint8_t* buffer,
                  size_t size);
void save_screen(Installer& s);
void restore_screen(Installer& s);

int percent_of(int32_t done, int32_t total);
const char* file_name_part(const char* path);

} // namespace installer
