// console_keys.h - the PC's keys in the Windows console's input events, and
// the console's modes around a read.
//
// The console hands over key events with the character typed and the key's
// PC scan code (Windows keeps the scan codes of the PC keyboard), so an
// extended key is 256 + that code as DOS delivered it.
#pragma once

#include <windows.h>

namespace platform {
namespace windows_detail {

// The key a key event stands for, or -1: a key released, a modifier alone,
// or a character with no code page 437 byte.
int key_of_console_event(const KEY_EVENT_RECORD& e);

// The manual-reset event that is set while a deferred request to end (a
// Ctrl-C, the console closing) waits to be taken: every wait of this layer
// waits on it too, so such a request ends a wait at once, as a signal ends
// poll on POSIX.
HANDLE ending_request_event();

// The output console made ready for the programs' bytes: UTF-8 output and VT
// sequences, put back at the end of the program. Once per program.
void prepare_console_output();

} // namespace windows_detail
} // namespace platform
