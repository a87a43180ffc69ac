// console.h - the console as the stub programs see it: bytes out to standard
// output, single keys in from standard input.
//
// On a terminal a key is read in non-canonical, no-echo mode that lasts only
// for the read; the terminal is restored at once, and on every exit path
// (signals included) by the end step it registers (program_end.h). Another
// end step ends a last line left open on a terminal, as a DOS prompt would.
// Input that is not a terminal is read byte by byte, so answers can be piped
// in. End of input is not a key: it is reported as key_end_of_input and every
// prompt decides what it means.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/keys.h"

namespace platform {

// Writes bytes to standard output unchanged; retries short writes.
void console_write(const void* data, size_t size);
void console_print(const char* text);

// The same for output that places the cursor itself (the text screen): it
// leaves no line open for the end of the program to close.
void console_write_placed(const void* data, size_t size);

// True when standard output is a terminal (decides how archive text is shown).
bool console_output_is_terminal();

// True when standard input is a terminal (keys are typed, not piped in).
bool console_input_is_terminal();

// True when standard error is a terminal (a person reads what it says).
bool console_error_is_terminal();

// Writes text to standard error unchanged: a note beside the program's
// output, never mixed into it.
void console_print_error(const char* text);

// Standard input reads as empty from now on: every key read ends at once
// with key_end_of_input. For a fuzzer or a test that runs a program's
// prompts with nobody there to answer them. False when it cannot be done.
bool console_input_from_nothing();

// Reads one key (keys.h). With echo, an ordinary character is written back to
// standard output; extended keys and end of input never are. Ctrl-C read as a
// key ends the program as an interrupt would, after the end steps.
int console_key(bool echo);

// Puts the terminal back as it was before a key read. Idempotent; safe in a
// signal handler.
void console_restore();

// Sends question to the terminal and reads its answer, a control sequence
// (ESC [ ... final) such as the cursor position report, with the terminal in
// non-canonical, no-echo mode for the length of the call. Returns the
// answer's length, 0 when standard input or output is no terminal or no
// complete answer came within timeout_ms; keys typed meanwhile are lost.
size_t console_query(const char* question, char final, char* answer, size_t capacity,
                     int timeout_ms);

} // namespace platform
