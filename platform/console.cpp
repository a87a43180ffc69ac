// console.cpp - bytes to standard output and standard error, and keys from
// standard input: the part of the console that is the same on every
// system. The streams, the key modes and the reads are the backend's
// (posix/console.cpp, windows/console.cpp; console_backend.h). The stubs
// link this file: plain C calls only, no static constructors.
#include "platform/console.h"

#include <csignal>

#include "platform/console_backend.h"
#include "platform/program_end.h"

namespace platform {

namespace {

// The last byte written to standard output did not end a line.
volatile sig_atomic_t line_open = 0;
bool line_step_added = false;

// End step: a DOS command interpreter began its prompt on a new line, a Unix
// shell does not, so a last line left open on a terminal is ended.
void end_open_line() {
    if (line_open == 0 || !backend::stdout_is_terminal()) return;
    line_open = 0;
    backend::stdout_write("\r\n", 2);
}

size_t length_of(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

} // namespace

void console_write(const void* data, size_t size) {
    backend::prepare_output();
    if (size > 0) {
        line_open = static_cast<const unsigned char*>(data)[size - 1] != '\n';
        if (line_open && !line_step_added) {
            line_step_added = true;
            add_end_step({end_open_line, nullptr});
        }
    }
    backend::stdout_write(data, size);
}

void console_write_placed(const void* data, size_t size) {
    backend::prepare_output();
    backend::stdout_write(data, size);
    line_open = 0;
}

void console_print(const char* text) { console_write(text, length_of(text)); }

bool console_output_is_terminal() {
    if (!backend::stdout_is_terminal()) return false;
    backend::prepare_output();
    return true;
}

bool console_error_is_terminal() { return backend::stderr_is_terminal(); }

void console_print_error(const char* text) {
    backend::prepare_output();
    backend::stderr_write(text, length_of(text));
}

int console_key(bool echo) {
    int key;
    if (!backend::read_terminal_key(&key)) key = backend::stream_key();
    if (key == key_ctrl_c) end_program_by_signal(Signal::interrupt);
    if (echo && key >= 0 && !is_extended_key(key)) {
        unsigned char c = static_cast<unsigned char>(key);
        console_write(&c, 1);
    }
    return key;
}

} // namespace platform
