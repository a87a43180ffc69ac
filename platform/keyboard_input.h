// keyboard_input.h - what the key decoder (keyboard.cpp) asks of the
// system: the bytes of a stream or terminal source, and waits for them.
//
// A POSIX terminal sends the escape sequences of its keys, which the
// decoder reads as a terminal's; the Windows console hands over key and
// mouse events, which its backend writes in the strict form of a stream (a
// 0 byte and the scan code for an extended key, an SGR report for the
// mouse), so one decoder serves both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/keyboard.h"

namespace platform {

constexpr int input_end = -1;          // end of input, or a read that failed
constexpr int input_timeout = -2;      // nothing came within the time-out
constexpr int input_interrupted = -3;  // a signal came first

// Reads up to room (at least 1) bytes of k's stream or terminal into into,
// waiting up to timeout_ms (negative: without limit) for the first: the
// count, or one of the codes above. A signal ends the wait at once.
int keyboard_input_read(Keyboard& k, uint8_t* into, size_t room, int timeout_ms);

// Waits up to ms milliseconds for input to arrive, or for a signal.
void keyboard_input_wait(Keyboard& k, int ms);

// Whether the terminal source sends the escape sequences of a VT terminal
// (else its bytes are in the strict form of a stream).
bool keyboard_terminal_sends_sequences();

} // namespace platform
