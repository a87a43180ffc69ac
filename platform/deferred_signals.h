// deferred_signals.h - signals that a full-screen program handles in its own
// flow rather than inside the handler.
//
// The installer must never run script code or redraw its screen from a
// signal handler, so its handlers only note what arrived: SIGINT is the
// Ctrl-Break key of the PC, SIGTERM, SIGHUP and SIGQUIT ask the program to
// end. The program looks at the notes wherever it reads or waits for keys and
// between script lines, and ends through its ordinary exit path (files
// deleted, terminal restored, screen dumped). The handlers are installed
// without SA_RESTART, so a blocking read or wait returns at once.
//
// A second request to end while the first is still pending means the program
// does not get to its exit path (it is stuck in a child or a long system
// call): the handler then restores the terminal through the emergency hook,
// which must be async-signal-safe, and ends the process with 128 + signal.
#pragma once

namespace platform {

// Installs the handlers once. emergency_restore may be null.
void deferred_signals_install(void (*emergency_restore)());

// True when a SIGINT arrived since the last call (several count as one).
bool deferred_break_take();

// The first ending signal noted (SIGTERM, SIGHUP or SIGQUIT), 0 for none.
int deferred_end_signal();

} // namespace platform
