// keyboard_input.cpp - key bytes from a Windows handle or the console.
//
// A stream (a pipe, a file, the NUL device) is read as it is. A pipe cannot
// be waited for, so a wait looks at it every few milliseconds, and at the
// event of a deferred request to end in between, which ends the wait as a
// signal ends poll on POSIX. The console is waited for with that event;
// its key and mouse events are written in the strict form of a stream: a
// character byte, 0 and the scan code for an extended key, and an SGR
// report ESC [ < b ; x ; y M (or m) for the mouse, with x and y 1-based
// cells of the console's window.
#include "platform/keyboard_input.h"

#include "platform/windows/console_keys.h"
#include "platform/windows/wide.h"

#include <cstring>

namespace platform {

using namespace windows_detail;

namespace {

// Bytes of console events not yet handed over (a mouse report is longer
// than a caller may take at once).
uint8_t pending[256];
size_t pending_count = 0;
DWORD buttons_before = 0;

constexpr int pipe_look_ms = 10;

void add_pending(const char* bytes, size_t n) {
    if (pending_count + n > sizeof pending) return;
    memcpy(pending + pending_count, bytes, n);
    pending_count += n;
}

void add_number(char* text, size_t* used, int value) {
    if (value < 0) value = 0;
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) text[(*used)++] = digits[--n];
}

void add_report(int b, int x, int y, bool press) {
    char text[48] = "\033[<";
    size_t used = 3;
    add_number(text, &used, b);
    text[used++] = ';';
    add_number(text, &used, x);
    text[used++] = ';';
    add_number(text, &used, y);
    text[used++] = press ? 'M' : 'm';
    add_pending(text, used);
}

void take_mouse(const MOUSE_EVENT_RECORD& m) {
    if (m.dwEventFlags & (MOUSE_WHEELED | MOUSE_HWHEELED)) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    int top = 0, left = 0;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        top = info.srWindow.Top;
        left = info.srWindow.Left;
    }
    const int x = m.dwMousePosition.X - left + 1, y = m.dwMousePosition.Y - top + 1;
    // The console's bits and the SGR button numbers: left 0, middle 1, right 2.
    const DWORD bits[3] = {FROM_LEFT_1ST_BUTTON_PRESSED, FROM_LEFT_2ND_BUTTON_PRESSED,
                           RIGHTMOST_BUTTON_PRESSED};
    bool changed = false;
    for (int b = 0; b < 3; ++b) {
        const bool now = (m.dwButtonState & bits[b]) != 0, before = (buttons_before & bits[b]) != 0;
        if (now == before) continue;
        changed = true;
        add_report(b, x, y, now);
    }
    if (!changed && (m.dwEventFlags & MOUSE_MOVED)) add_report(32 + 3, x, y, true);
    buttons_before = m.dwButtonState;
}

// Turns waiting console events into pending bytes; false when the console
// cannot be read.
bool take_console_events(HANDLE in) {
    INPUT_RECORD records[16];
    DWORD n = 0;
    if (!ReadConsoleInputW(in, records, 16, &n)) return false;
    for (DWORD i = 0; i < n; ++i) {
        if (records[i].EventType == MOUSE_EVENT) {
            take_mouse(records[i].Event.MouseEvent);
            continue;
        }
        if (records[i].EventType != KEY_EVENT) continue;
        int key = key_of_console_event(records[i].Event.KeyEvent);
        if (key < 0) continue;
        char bytes[2];
        if (key >= 256) {
            bytes[0] = 0;
            bytes[1] = char(key - 256);
            add_pending(bytes, 2);
        } else {
            bytes[0] = char(key);
            add_pending(bytes, 1);
        }
    }
    return true;
}

size_t hand_over(uint8_t* into, size_t room) {
    size_t n = pending_count < room ? pending_count : room;
    memcpy(into, pending, n);
    memmove(pending, pending + n, pending_count - n);
    pending_count -= n;
    return n;
}

int console_read(HANDLE in, uint8_t* into, size_t room, int timeout_ms) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (pending_count > 0) return int(hand_over(into, room));
        DWORD wait = INFINITE;
        if (timeout_ms >= 0) {
            ULONGLONG spent = GetTickCount64() - start;
            if (spent >= ULONGLONG(timeout_ms) && timeout_ms > 0) return input_timeout;
            wait = DWORD(ULONGLONG(timeout_ms) - (spent > ULONGLONG(timeout_ms) ? timeout_ms : spent));
        }
        HANDLE both[2] = {ending_request_event(), in};
        DWORD r = WaitForMultipleObjects(2, both, FALSE, wait);
        if (r == WAIT_OBJECT_0) return input_interrupted;
        if (r == WAIT_TIMEOUT) return input_timeout;
        if (r != WAIT_OBJECT_0 + 1 || !take_console_events(in)) return input_end;
        if (pending_count == 0 && timeout_ms == 0) return input_timeout;
    }
}

// Whether a byte of the stream can be read at once: 1 yes, 0 not yet, or
// input_end.
int stream_ready(HANDLE h) {
    if (GetFileType(h) != FILE_TYPE_PIPE) return 1;
    DWORD available = 0;
    if (!PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) return 1;  // its end: read tells
    return available > 0 ? 1 : 0;
}

// Waits up to timeout_ms (negative: without limit) for the stream: 1 when a
// byte can be read, or a code.
int stream_wait(HANDLE h, int timeout_ms) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        int ready = stream_ready(h);
        if (ready != 0) return ready;
        if (WaitForSingleObject(ending_request_event(), 0) == WAIT_OBJECT_0) return input_interrupted;
        ULONGLONG spent = GetTickCount64() - start;
        if (timeout_ms >= 0 && spent >= ULONGLONG(timeout_ms)) return input_timeout;
        DWORD step = pipe_look_ms;
        if (timeout_ms >= 0 && ULONGLONG(timeout_ms) - spent < step) step = DWORD(timeout_ms - spent);
        if (WaitForSingleObject(ending_request_event(), step) == WAIT_OBJECT_0) return input_interrupted;
    }
}

} // namespace

int keyboard_input_read(Keyboard& k, uint8_t* into, size_t room, int timeout_ms) {
    HANDLE h = handle_of(k.fd);
    if (k.source == KeySource::terminal) return console_read(h, into, room, timeout_ms);
    int ready = stream_wait(h, timeout_ms);
    if (ready != 1) return ready;
    DWORD n = 0;
    if (!ReadFile(h, into, DWORD(room), &n, nullptr) || n == 0) return input_end;
    return int(n);
}

void keyboard_input_wait(Keyboard& k, int ms) {
    HANDLE h = handle_of(k.fd);
    if (k.source != KeySource::terminal) {
        stream_wait(h, ms);
        return;
    }
    if (pending_count > 0) return;
    HANDLE both[2] = {ending_request_event(), h};
    WaitForMultipleObjects(2, both, FALSE, DWORD(ms));
}

bool keyboard_terminal_sends_sequences() { return false; }

} // namespace platform
