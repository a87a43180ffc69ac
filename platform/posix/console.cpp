// console.cpp - bytes to standard output and single keys from standard input.
//
// A terminal is put into non-canonical, no-echo mode only for the length of
// one key read and restored right after, so the program never leaves a raw
// terminal behind; an end step (program_end.h) restores it on every exit
// path, signals included, and takes raw mode up again after Ctrl-Z.
// Escape sequences of the usual terminals become the PC's extended keys
// (256 + scan code). Input that is not a terminal is read one byte at a time
// with no buffering, and a 0 byte introduces an extended key as under DOS, so
// tests and scripts can pipe any key in. What is the same on every system
// is platform/console.cpp's (console_backend.h). The stubs link this file:
// plain C calls only, no static constructors.
#include "platform/console.h"
#include "platform/console_backend.h"
#include "platform/posix/raw_mode.h"
#include "platform/terminal_keys.h"

#include "platform/program_end.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

// Terminal state while a key is being read. raw_active says whether the
// terminal currently holds raw_termios and must get saved_termios back.
struct termios saved_termios;
struct termios raw_termios;
volatile sig_atomic_t raw_active = 0;
// A second ESC read while looking for a sequence starts the next key.
int pending_byte = -1;

constexpr int byte_end = -1;      // end of input or a read error
constexpr int byte_timeout = -2;  // nothing arrived in time
constexpr int key_unknown = -3;   // a sequence that names no key: swallowed

// How long the rest of an escape sequence may take to arrive. Terminals send
// a sequence in one burst; a lone ESC key is followed by silence.
constexpr int escape_wait_ms = 50;

// The terminal is wanted raw: in the middle of a key read.
volatile sig_atomic_t raw_wanted = 0;

// End step: a terminal gets back the settings it had before the key read.
void put_back_terminal() { console_restore(); }

// After a stop and continue in the middle of a key read, raw mode again.
void take_up_terminal_again() {
    if (raw_wanted == 0) return;
    raw_active = 1;
    tcsetattr(0, TCSANOW, &raw_termios);
}

int read_byte() {
    for (;;) {
        unsigned char c;
        ssize_t n = read(0, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return byte_end;
    }
}

int read_byte_within(int timeout_ms) {
    struct pollfd fd;
    fd.fd = 0;
    fd.events = POLLIN;
    fd.revents = 0;
    for (;;) {
        int ready = poll(&fd, 1, timeout_ms);
        if (ready > 0) return read_byte();
        if (ready == 0) return byte_timeout;
        if (errno != EINTR) return byte_end;
    }
}

int sequence_byte(void*) { return read_byte_within(escape_wait_ms); }

// ESC [ has been read: a control sequence.
int control_sequence_key() {
    return vt_control_sequence_key(read_byte_within(escape_wait_ms), sequence_byte, nullptr,
                                   key_unknown);
}

// ESC has been read from the terminal.
int escape_key() {
    int c = read_byte_within(escape_wait_ms);
    if (c == byte_timeout || c == byte_end) return key_escape;
    if (c == key_escape) {
        pending_byte = key_escape;
        return key_escape;
    }
    if (c == '[') return control_sequence_key();
    if (c == 'O') {
        c = read_byte_within(escape_wait_ms);
        if (c >= 'P' && c <= 'S') return key_f1 + (c - 'P');
        return vt_letter_key(c, key_unknown);
    }
    return key_unknown;  // ESC + character: an Alt combination, no PC key here
}

int terminal_key() {
    int erase = saved_termios.c_cc[VERASE];
    for (;;) {
        int c;
        if (pending_byte >= 0) {
            c = pending_byte;
            pending_byte = -1;
        } else {
            c = read_byte();
        }
        if (c == byte_end) return key_end_of_input;
        if (c == key_escape) {
            int key = escape_key();
            if (key == key_unknown) continue;
            return key;
        }
        // The terminal's erase key (usually DEL) is the PC's Backspace.
        if (c == erase && erase != _POSIX_VDISABLE && erase != 0) return key_backspace;
        return c;
    }
}

// Writes every byte to fd unless it takes none.
void write_all(int fd, const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;  // nowhere to report a console that takes nothing
    }
}

} // namespace

// ---- what the shared console asks of the system ----------------------------

namespace backend {

bool stdout_is_terminal() { return isatty(1) != 0; }

bool stderr_is_terminal() { return isatty(2) != 0; }

// A terminal takes the bytes as they are.
void prepare_output() {}

void stdout_write(const void* data, size_t size) { write_all(1, data, size); }

void stderr_write(const void* data, size_t size) { write_all(2, data, size); }

// A key with the terminal in raw mode; false when stdin is no terminal
// whose mode can be changed.
bool read_terminal_key(int* key) {
    if (!isatty(0)) return false;
    struct termios current;
    if (tcgetattr(0, &current) != 0) return false;
    add_end_step({put_back_terminal, take_up_terminal_again});
    saved_termios = current;
    raw_termios = current;
    make_raw_key_mode(&raw_termios);
    raw_wanted = 1;
    raw_active = 1;
    if (tcsetattr(0, TCSANOW, &raw_termios) != 0) {
        raw_wanted = 0;
        raw_active = 0;
        return false;
    }
    *key = terminal_key();
    raw_wanted = 0;
    console_restore();
    return true;
}

int stream_key() {
    int c = read_byte();
    if (c == byte_end) return key_end_of_input;
    if (c != 0) return c;
    int code = read_byte();
    if (code == byte_end) return key_end_of_input;
    return key_extended + code;
}

} // namespace backend

bool console_input_is_terminal() { return isatty(0) != 0; }

bool console_input_from_nothing() {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = dup2(fd, 0) == 0;
    close(fd);
    return ok;
}

size_t console_query(const char* question, char final, char* answer, size_t capacity,
                     int timeout_ms) {
    if (capacity < 3 || !isatty(0) || !isatty(1)) return 0;
    struct termios current;
    if (tcgetattr(0, &current) != 0) return 0;
    add_end_step({put_back_terminal, take_up_terminal_again});
    saved_termios = current;
    raw_termios = current;
    // Signals stay on: Ctrl-C during the wait interrupts as it always does.
    raw_termios.c_lflag &= ~(ICANON | ECHO);
    raw_termios.c_cc[VMIN] = 1;
    raw_termios.c_cc[VTIME] = 0;
    raw_active = 1;
    if (tcsetattr(0, TCSANOW, &raw_termios) != 0) {
        raw_active = 0;
        return 0;
    }
    console_print(question);
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    size_t used = 0;
    size_t result = 0;
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= timeout_ms) break;
        int c = read_byte_within(int(timeout_ms - elapsed));
        if (c < 0) break;
        // The answer starts at ESC [; whatever came before it was typed.
        if (used == 0 && c != key_escape) continue;
        if (used == 1 && c != '[') {
            used = c == key_escape ? 1 : 0;
            continue;
        }
        if (used == capacity) break;  // longer than any answer
        answer[used++] = char(c);
        if (used > 2 && c == final) {
            result = used;
            break;
        }
    }
    console_restore();
    return result;
}

void console_restore() {
    if (raw_active == 0) return;
    int saved_errno = errno;
    tcsetattr(0, TCSANOW, &saved_termios);
    raw_active = 0;
    errno = saved_errno;
}

} // namespace platform
