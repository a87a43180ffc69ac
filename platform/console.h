// console.h - the console as the stub programs see it: bytes out to standard
// output, single keys in from standard input.
//
// On a terminal a key is read in non-canonical, no-echo mode that lasts only
// for the read; the terminal is restored at once, and on every exit path
// (signals included) by console_restore. Input that is not a terminal is read
// byte by byte, so answers can be piped in. End of input is not a key: it is
// reported as key_end_of_input and every prompt decides what it means.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Keys: 0..255 ordinary characters, 256 + PC scan code for extended keys.
constexpr int key_end_of_input = -1;
constexpr int key_up = 256 + 72;
constexpr int key_down = 256 + 80;
constexpr int key_left = 256 + 75;
constexpr int key_right = 256 + 77;
constexpr int key_home = 256 + 71;
constexpr int key_end = 256 + 79;
constexpr int key_insert = 256 + 82;
constexpr int key_delete = 256 + 83;
constexpr int key_f1 = 256 + 59;   // F1 .. F10 are key_f1 + 0 .. 9
constexpr int key_ctrl_c = 3;

// Writes bytes to standard output unchanged; retries short writes.
void console_write(const void* data, size_t size);
void console_print(const char* text);

// True when standard output is a terminal (decides how archive text is shown).
bool console_output_is_terminal();

// True when standard input is a terminal (keys are typed, not piped in).
bool console_input_is_terminal();

// Reads one key. With echo, an ordinary character is written back to standard
// output; extended keys and end of input never are. Ctrl-C read as a key ends
// the program as an interrupt would, with the terminal restored first.
int console_key(bool echo);

// Puts the terminal back as it was found. Idempotent; safe in a signal handler.
void console_restore();

// Text that a signal ending the program (or Ctrl-C read as a key) writes to
// standard output after console_restore, for the screen to hand back the
// colours and the cursor it changed; nullptr for none. The text must stay
// valid while it is set.
void console_set_exit_text(const char* text);

// Sends question to the terminal and reads its answer, a control sequence
// (ESC [ ... final) such as the cursor position report, with the terminal in
// non-canonical, no-echo mode for the length of the call. Returns the
// answer's length, 0 when standard input or output is no terminal or no
// complete answer came within timeout_ms; keys typed meanwhile are lost.
size_t console_query(const char* question, char final, char* answer, size_t capacity,
                     int timeout_ms);

} // namespace platform
