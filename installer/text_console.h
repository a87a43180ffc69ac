// text_console.h - the text console of the installer: a current window,
// colours and a cursor in 1-based coordinates relative to the window, on top
// of platform's 0-based screen model.
//
// These are the usual text-mode console operations the screen primitives
// and the script commands are written against. The window and the cursor
// are those of the screen record itself (so teletype output wraps and
// scrolls in the window); the text attribute is the console's. Positions
// outside the window are ignored, as a text console does: the cursor stays
// where it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "installer/state.h"

namespace installer {

// Screen coordinates (columns 1 to 80, rows 1 to 25). A rectangle that
// leaves the screen or is reversed is ignored; otherwise the cursor moves to
// the window's top-left cell.
void text_window(Installer& s, int left, int top, int right, int bottom);
inline void whole_screen_window(Installer& s) { text_window(s, 1, 1, 80, 25); }

// The same, but the cursor stays where it is: the window the interpreter
// sets around every command, so that a command finds the cursor where the
// one before left it when the script's own cursor lies outside the window.
// False when the rectangle was ignored.
bool select_window(Installer& s, int left, int top, int right, int bottom);

// Window-relative; ignored outside the window.
void goto_xy(Installer& s, int x, int y);
int where_x(const Installer& s);
int where_y(const Installer& s);
int window_width(const Installer& s);
int window_height(const Installer& s);

// The window (screen coordinates), the attribute and the cursor.
TextState text_state(const Installer& s);
// Puts a recorded state back: window, cursor, attribute.
void set_text_state(Installer& s, const TextState& t);

// Raw colour setters (no monochrome rule; see set_colours).
void text_colour(Installer& s, int foreground);
void text_background(Installer& s, int background);

// Teletype output in the window with the text attribute: CR, LF, BS and BEL
// act, every other byte is drawn; the cursor wraps at the right edge and the
// window scrolls below its bottom row while automatic scrolling is on.
void put_char(Installer& s, uint8_t ch);
void write_text(Installer& s, const char* text, size_t length);
void write_string(Installer& s, const char* text);

// One character at a window-relative cell; nothing when the cell lies
// outside the window. The cursor is left behind the character.
void put_char_at(Installer& s, int x, int y, uint8_t ch);

// Blanks in the text attribute; the cursor to the window's top-left.
void clear_window(Installer& s);

void set_auto_scroll(Installer& s, bool on);

} // namespace installer
