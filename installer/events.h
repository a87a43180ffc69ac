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

// The fatal errors. Each one's number is what the Error procedure finds in
// Par1 and the program's exit code, so scripts and callers rely on it.
enum class InstallError : uint8_t {
    damaged_archive = 2,  // no archive found, or a header, the script or an entry fails its check
    write_failed = 3,     // writing a file failed
    create_failed = 4,    // an output file or directory cannot be made
    read_failed = 5,      // reading headers, the script or the authenticity data failed
    close_failed = 6,     // closing a file failed
    open_failed = 7,      // the archive or a volume cannot be opened
    out_of_memory = 8,    // an allocation failed
};

// The program's exit codes besides an error's number and the code the
// script's EXIT gives.
constexpr int exit_completed = 0;
// The terminal is smaller than the screen; nothing was shown.
constexpr int exit_terminal_too_small = 1;
// The stub with no archive behind it: nothing was shown, and the code is
// the one of an archive that was not found.
constexpr int exit_nothing_to_install = int(InstallError::damaged_archive);
// Reading packed data failed: the end at once, without message or event.
constexpr int exit_packed_read_failed = 1;
// Writing unpacked data failed: the write error's number, without its
// message or event.
constexpr int exit_unpacked_write_failed = int(InstallError::write_failed);
// A second Ctrl-Break while the first is handled; also what ends the run
// the way breaking it off would: the end of the input where a key must be
// read, and abort in the "Hardware error" window.
constexpr int exit_break = 9;
// The fuzzer's limit of script lines ran out.
constexpr int exit_step_budget = 250;

// The fatal error report: the Error procedure (the first time) or the red
// "Error" box with the error's message, then the end of the program with
// the error's number as its exit code.
void raise_error(Installer& s, InstallError error);
const char* error_message(InstallError error);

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
// ends the program with exit_break.
void on_break(Installer& s);

// Notes the exit code (its low 8 bits) and makes the program unwind to its
// exit. The first code given wins: an EXIT inside the Error procedure keeps
// its own code.
void exit_program(Installer& s, int code);

// Handles the signals noted since the last look (they are deferred, see
// main.cpp): terminate, hang_up or quit ends the program with the signal's
// exit code (platform::signal_exit_code), an interrupt is Ctrl-Break.
// After a stop (Ctrl-Z) and continue the whole screen is drawn again.
// Returns s.ending.
bool service_signals(Installer& s);

// Makes the platform's calls that a signal interrupts (an open that waits
// for a volume that does not answer) handle the signals here first, inside
// the call, and go on only when the program is not ending.
void install_interruption_handler(Installer& s);

} // namespace installer
