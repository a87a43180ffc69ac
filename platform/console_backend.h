// console_backend.h - what the shared console (console.cpp) and status line
// (status_line.cpp) ask of the system's backend (posix/ or windows/
// console.cpp and status_line.cpp): the standard streams as terminals, and
// a key from standard input. Only these files include it.
#pragma once

#include <cstddef>

namespace platform::backend {

// Whether standard output (standard error) is a terminal, or a console.
// Safe in a signal handler.
bool stdout_is_terminal();
bool stderr_is_terminal();

// Makes the terminals of standard output and error take the bytes of a
// POSIX terminal (UTF-8, control sequences) for the rest of the run, before
// the first byte goes out; an end step of its own puts them back. Nothing
// where they take them as they are.
void prepare_output();

// Writes every byte to standard output (standard error) unless it takes
// none; nowhere to report one that takes nothing. Safe in a signal handler.
void stdout_write(const void* data, size_t size);
void stderr_write(const void* data, size_t size);

// Reads one key (keys.h) from standard input when it is a terminal (a
// console), in the terminal's key mode for the length of the read; false,
// with nothing read, when it is none.
bool read_terminal_key(int* key);

// Reads one key from standard input that is no terminal: a byte, a 0 byte
// introducing an extended key as under DOS; key_end_of_input at its end.
int stream_key();

// The width of standard error's terminal; 80 when it does not tell. Called
// only when stderr_is_terminal (status_line.cpp).
int stderr_columns();

} // namespace platform::backend
