// status_line.h - one line of status on standard error, drawn over itself:
// the progress display of long work.
//
// The line is for a person at a terminal only: when standard error is no
// terminal nothing is ever written, so logs and pipes get no carriage
// returns and no escape sequences. A line on show is cleared by every end
// of the program (an end step of program_end.h), so Ctrl-C or a kill never
// leaves half a status line in front of the shell's prompt.
#pragma once

#include <cstddef>

namespace platform {

// The width of the terminal on standard error; 0 when standard error is no
// terminal, or one that knows no control sequences (TERM=dumb). A terminal
// that does not tell its width counts as 80 columns.
int status_line_columns();

// Shows text (one line, no line end, fitting the width) in place of the
// line on show.
void status_line_show(const char* text, size_t size);

// Takes the line off the terminal, leaving the cursor at the start of an
// empty line. Nothing when none is on show; safe in a signal handler.
void status_line_clear();

} // namespace platform
