// status_line_backend.h - what the shared status line (status_line.cpp)
// asks of the system's backend (posix/status_line.cpp,
// windows/status_line.cpp): standard error as a terminal. Only these files
// include it.
#pragma once

#include <cstddef>

namespace platform::backend {

// Whether standard error is a terminal (a console).
bool stderr_is_terminal();

// The width of that terminal; 80 when it does not tell. Called only when
// stderr_is_terminal.
int stderr_columns();

// Makes the terminal take control sequences, before the first line is
// shown (and so before its end step is added).
void stderr_prepare();

// Writes size bytes to standard error as far as it takes them; safe in a
// signal handler.
void stderr_write(const char* data, size_t size);

} // namespace platform::backend
