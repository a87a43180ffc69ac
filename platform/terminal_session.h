// terminal_session.h - the terminal of a full-screen program for the whole
// run: raw keys, mouse reports, and handing it to a child program.
//
// The plain stub switches the terminal to raw mode for one key at a time;
// the installer reads keys all the time and watches the mouse, so it keeps
// the terminal raw from start to end. Raw here keeps the terminal's signal
// keys, as a person at a terminal expects of any program: Ctrl-C is SIGINT
// (the installer's Ctrl-Break), Ctrl-\ SIGQUIT and Ctrl-Z stops the program
// until `fg`. Enter arrives as CR, Ctrl-S and Ctrl-Q as keys. Mouse
// reporting (xterm's button-event tracking in SGR form) is switched on only
// while the session runs. Ending the session puts everything back, and so
// does every other end of the program (the session is one of
// program_end.h's end steps); a stop puts it back until the program is
// continued, except while a child program has the terminal.
#pragma once

namespace platform {

// The size of the terminal on standard output; false when it is none.
bool terminal_size(int* rows, int* columns);

// Raw mode on standard input, and mouse reporting when mouse is set. False
// (nothing changed) when standard input is no terminal.
bool terminal_session_begin(bool mouse);

// Whether mouse reporting is on.
bool terminal_session_mouse();

// The terminal's erase character (what the Backspace key sends), -1 none.
int terminal_session_erase_char();

// Puts the terminal back as it was found: mouse reporting off, the saved
// mode back. Idempotent.
void terminal_session_end();

// Around a child program: the terminal as it was found (cooked, echo,
// cursor shown, no mouse reports), then raw again with the mouse as before.
// In between the terminal is the child's: a stop and continue leaves it as
// the child has it.
void terminal_session_suspend();
void terminal_session_resume();

} // namespace platform
