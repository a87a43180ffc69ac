// program_end_backend.h - what the shared half of the end (program_end.cpp:
// the registry of end steps and files to remove, the signals' policies and
// the deferred requests) and the system's half (posix/program_end.cpp,
// windows/program_end.cpp: the handlers, the signals' numbers, the removal
// of a file) ask of each other. Only these files include it.
//
// Everything declared here may run inside a signal handler (or the
// console's control handler) and follows the rules of program_end.h: fixed
// static data, lock-free atomics, one atomic exchange per change of state.
#pragma once

#include "platform/program_end.h"

namespace platform::backend {

// ---- shared (program_end.cpp) ------------------------------------------------

// The policy set for sig; end_by_signal for none.
SignalPolicy policy_of(Signal sig);

// Notes that sig came while deferred; nothing for none.
void note_deferred_signal(Signal sig);

// Undoes every armed end step, newest first, before the program is stopped,
// and makes their changes again, oldest first, once it is continued; the
// steps stay armed.
void put_back_steps_for_stop();
void take_up_steps_after_stop();

// Installs the handlers, then takes a free removal slot to be filled:
// its number, or -1 when all are taken. arm_removal_slot arms it once the
// backend has written the file's place into its own slot of that number.
int claim_removal_slot();
void arm_removal_slot(int slot);

// ---- the system's (posix/ or windows/program_end.cpp) -------------------------

// Installs the system's handlers of the requests to end (and of the stop
// request, where there is one), each following the policy set for it.
void install_system_handlers();

// The policy of sig changed after the handlers were installed.
void signal_policy_changed(Signal sig, SignalPolicy policy);

// take_deferred_signal took a deferred signal, or found none.
void deferred_signal_taken();

// Removes the file registered in removal slot (its state is already free).
void remove_registered_file(int slot);

// Ends the program as sig (not none) ends it under policy: the end steps
// first, then the signal's own end or its exit code.
[[noreturn]] void end_by_signal(Signal sig, SignalPolicy policy);

} // namespace platform::backend
