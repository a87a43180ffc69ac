// events.h - the script's events (Error, FileDone, ArcDone, OnKey,
// ChangeVol), Ctrl-Break, the fatal error report and the program's exit.
//
// An event runs the script procedure of its name nested inside whatever
// raised it, through the same interpreter; it needs two entries of the call
// stack, which save and restore where the reader stood. The guards keep the
// events from nesting in themselves: OnKey does not filter the keys its own
// procedure reads, a second Ctrl-Break while the first is handled ends the
// program, and the Error procedure runs at most once.
#pragma once

#include <cstdint>

#include "installer/state.h"

namespace installer {

// Runs the procedure name when the script has one; true when it did.
bool run_event_procedure(Installer& s, const char* name);

// The fatal error report: the Error procedure (the first time) or the red
// "Error" box with the code's message, then the end of the program with the
// code as its exit code.
void raise_error(Installer& s, int code);
const char* error_message(int code);

void raise_file_done(Installer& s, int32_t ordinal);
void raise_archive_done(Installer& s);
// ChangeVol with Par1 the volume changes so far and Par2 the phase. Without
// a procedure, phase 0 shows the "Next volume" box. A procedure that sets
// ArcName in phase 0 names the volume to try next. True when the script
// has the procedure.
bool raise_change_volume(Installer& s, int phase);

// The OnKey answer for key: the number of Par1 after the procedure ran (the
// key itself without a procedure); -1 drops the key.
int raise_key(Installer& s, int key);

// Ctrl-Break: OnKey with key 3; a second one while the first is handled
// ends the program with exit code 9.
void on_break(Installer& s);

// Notes the exit code (its low 8 bits) and makes the program unwind to its
// exit. The first code given wins: an EXIT inside the Error procedure keeps
// its own code.
void exit_program(Installer& s, int code);

// Handles the signals noted since the last look (they are deferred, see
// main.cpp): SIGTERM, SIGHUP or SIGQUIT ends the program with 128 + its
// number, a SIGINT is Ctrl-Break. Returns s.ending.
bool service_signals(Installer& s);

} // namespace installer
