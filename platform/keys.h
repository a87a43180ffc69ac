// keys.h - the key codes every program reads: the PC's character codes for
// ordinary keys and 256 + the PC scan code for extended keys.
//
// Keys are plain ints so that a byte read from a pipe, a key decoded from a
// terminal's escape sequence and the end of input all fit one type; a
// prompt compares against these names instead of bare numbers.
#pragma once

namespace platform {

// Not a key: standard input has ended. Every prompt decides what it means.
constexpr int key_end_of_input = -1;

constexpr int key_ctrl_c = 3;
constexpr int key_backspace = 8;
constexpr int key_tab = 9;
constexpr int key_line_feed = 10;  // ends a line read from a pipe
constexpr int key_enter = 13;
constexpr int key_escape = 27;

// Extended keys: 256 + scan code, as DOS handed them over after a 0 byte.
constexpr int key_extended = 256;
constexpr int key_shift_tab = key_extended + 15;
constexpr int key_f1 = key_extended + 59;  // F1 .. F10 are key_f1 + 0 .. 9
constexpr int key_f10 = key_extended + 68;
constexpr int key_home = key_extended + 71;
constexpr int key_up = key_extended + 72;
constexpr int key_page_up = key_extended + 73;
constexpr int key_left = key_extended + 75;
constexpr int key_right = key_extended + 77;
constexpr int key_end = key_extended + 79;
constexpr int key_down = key_extended + 80;
constexpr int key_page_down = key_extended + 81;
constexpr int key_insert = key_extended + 82;
constexpr int key_delete = key_extended + 83;

inline bool is_extended_key(int key) { return key >= key_extended; }

} // namespace platform
