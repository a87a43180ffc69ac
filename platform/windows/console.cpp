// console.cpp - bytes to standard output and single keys from standard input
// on Windows.
//
// The output console gets UTF-8 and VT sequences for the run (put back by
// an end step), so the same bytes serve it as a POSIX terminal. A key is
// read with the console's line input, echo and Ctrl-C processing switched
// off for the length of the read only; the console hands over key events
// with the PC's scan codes (console_keys.h). Input that is no console is
// read one byte at a time, a 0 byte introducing an extended key as under
// DOS, so tests and scripts can pipe any key in. What is the same on every
// system is platform/console.cpp's (console_backend.h).
#include "platform/console.h"

#include "platform/console_backend.h"

#include "platform/program_end.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/wide.h"

namespace platform {

using namespace windows_detail;

namespace {

DWORD saved_input_mode = 0;
volatile LONG raw_active = 0;

void put_back_input() { console_restore(); }

void write_all(HANDLE h, const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        DWORD n = 0;
        DWORD chunk = size > 0x10000 ? 0x10000 : DWORD(size);
        if (!WriteFile(h, bytes, chunk, &n, nullptr) || n == 0) return;
        bytes += n;
        size -= n;
    }
}

int stream_byte() {
    unsigned char c;
    DWORD n = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) || n != 1)
        return key_end_of_input;
    return c;
}

} // namespace

// ---- what the shared console asks of the system ----------------------------

namespace backend {

bool stdout_is_terminal() { return is_console(1); }

bool stderr_is_terminal() { return is_console(2); }

void prepare_output() { prepare_console_output(); }

void stdout_write(const void* data, size_t size) {
    write_all(GetStdHandle(STD_OUTPUT_HANDLE), data, size);
}

void stderr_write(const void* data, size_t size) {
    write_all(GetStdHandle(STD_ERROR_HANDLE), data, size);
}

int stream_key() {
    int c = stream_byte();
    if (c != 0) return c;
    int code = stream_byte();
    return code < 0 ? key_end_of_input : key_extended + code;
}

// A key from the console; false when standard input is none.
bool read_terminal_key(int* key) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    if (!GetConsoleMode(in, &mode)) return false;
    add_end_step({put_back_input, nullptr});
    saved_input_mode = mode;
    raw_active = 1;
    // No line input, no echo, Ctrl-C a key (3) as in a POSIX raw mode.
    SetConsoleMode(in, mode & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                                     ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT));
    *key = key_end_of_input;
    for (;;) {
        INPUT_RECORD record;
        DWORD n = 0;
        if (!ReadConsoleInputW(in, &record, 1, &n) || n == 0) break;
        if (record.EventType != KEY_EVENT) continue;
        int k = key_of_console_event(record.Event.KeyEvent);
        if (k < 0) continue;
        *key = k;
        break;
    }
    console_restore();
    return true;
}

} // namespace backend

bool console_input_is_terminal() { return is_console(0); }

// The console tells its cursor itself (terminal_cursor): nothing is asked
// through the input.
size_t console_query(const char*, char, char*, size_t, int) { return 0; }

void console_restore() {
    if (raw_active == 0) return;
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), saved_input_mode);
    raw_active = 0;
}

} // namespace platform
