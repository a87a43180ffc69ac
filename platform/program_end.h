// program_end.h - the one end of every program: whatever a part changed on
// the terminal is put back and whatever was left half-written is removed,
// however the program ends.
//
// Parts register what they change (end steps) and what must not outlive an
// early end (files to remove) while they work, and take it back when they
// are done. The end runs once: from end_program, from exit() or a return
// from main (through atexit), and from the handler of every signal that ends
// the program, so a fatal message, a kill and Ctrl-C all leave the terminal
// and the disk as tidy as a normal end. Steps run newest first, so what was
// set up last is undone first; each runs at most once, even when a signal
// arrives while the end is under way.
//
// Everything the end does can run inside a signal handler: the steps must
// use async-signal-safe calls only (write, tcsetattr, unlink; no stdio, no
// allocation, no locks), and the registry itself is fixed-size static data.
#pragma once

#include <cstddef>

#include "platform/beneath.h"
#include <cstdint>

namespace platform {

// ---- end steps -------------------------------------------------------------

// put_back undoes a change to the terminal (raw mode, colours, the cursor's
// shape or visibility, mouse reporting). take_up_again, when not null, makes
// the change again after the program was stopped (Ctrl-Z) and continued;
// put_back runs before the stop. Both must be async-signal-safe.
struct EndStep {
    void (*put_back)();
    void (*take_up_again)();
};

constexpr int end_step_capacity = 8;

// Registers a step; a step with the same put_back is armed again, not
// doubled. False when all slots are taken. Installs the signal handlers
// (below).
bool add_end_step(EndStep step);

// Forgets the step whose put_back this is (after the part undid its change
// itself). Nothing when it is not registered.
void remove_end_step(void (*put_back)());

// ---- files that must not outlive an early end ------------------------------

// zok a keeps one temporary file per volume of the set it writes.
constexpr int removal_capacity = 64;
constexpr size_t removal_path_capacity = 4096;

// Registers path (copied) to be removed when the program ends before the
// file is kept: a file being extracted, a temporary archive. Returns a slot
// number for keep_at_end, or -1 when the path is too long or all slots are
// taken (the caller then has nothing to forget). Installs the signal
// handlers.
int remove_at_end(const char* path);

// Like remove_at_end, for the file name in folder (beneath.h), which must
// stay open until the slot is kept: a file made beneath a destination is
// removed where it was made, whatever happens to the names on the way.
int remove_at_end_in(const Folder& folder, const char* name);

// The file is complete (or already dealt with): the end leaves it alone.
// A slot of -1 is passed over.
void keep_at_end(int slot);

// Holds back the four signals that end a program (below) on the calling
// thread until release_ending_signals, for a step that must not be cut in
// two: a file made and its name registered for removal, so that no end
// finds the file without its registration. A signal that comes meanwhile
// does its work at the release. Holds nest; the last release lets them
// through. Threads started while they are held keep them held for their
// whole life, so such a signal always reaches the thread that holds them
// back (the one that registers): a program that makes files while helpers
// run starts the helpers so.
void hold_ending_signals();
void release_ending_signals();

// ---- signals by name --------------------------------------------------------

// The signals that end a program, named by what they ask for; the system's
// numbers for them stay inside this layer.
enum class Signal : uint8_t {
    none,
    interrupt,  // Ctrl-C, or SIGINT from outside
    terminate,  // SIGTERM
    hang_up,    // SIGHUP: the terminal went away
    quit,       // Ctrl-\, or SIGQUIT from outside
};

// Every Signal but none, in the order take_deferred_signal hands deferred
// ones over.
inline constexpr Signal ending_signals[] = {Signal::terminate, Signal::hang_up, Signal::quit,
                                            Signal::interrupt};
inline constexpr int ending_signal_count = sizeof ending_signals / sizeof ending_signals[0];

// The system's name of sig ("SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT"), for
// messages; "" for none.
const char* signal_name(Signal sig);

// The exit code of a program that ends with a code because of sig (not
// none): 128 + the signal's number, as a shell reports a program the signal
// killed.
int signal_exit_code(Signal sig);

// The system's number of sig, 0 for none: for this layer's own calls that
// pass a signal on.
int signal_number(Signal sig);

// ---- the end ---------------------------------------------------------------

// Runs every registered end step not run yet and removes the registered
// files; a step runs at most once until it is added again, so a second call
// does nothing more. Called by the functions below, at exit and by the
// signal handlers; a program calls it itself only where it must be sure the
// terminal is back before it writes something.
void run_end_steps();

// Ends the program with exit_code after the end steps (std::exit, so buffered
// standard output still goes out).
[[noreturn]] void end_program(int exit_code);

// Ends the program as the signal sig (not none) would, after the end steps:
// for Ctrl-C read as a key. Follows the signal's policy (a deferred signal
// ends the program all the same here).
[[noreturn]] void end_program_by_signal(Signal sig);

// ---- signals ---------------------------------------------------------------

// What a signal that ends a program does. The handlers cover the four of
// Signal (and the stop request, Ctrl-Z, which puts the terminal back while
// the program is stopped). A signal that was ignored when the program started
// stays ignored, and a handler the program installed itself stays its own.
enum class SignalPolicy : unsigned char {
    end_by_signal,  // the end, then the program dies by the signal (default)
    end_with_code,  // the end, then exit code 128 + the signal
    defer,          // only noted: take_deferred_signal hands it over later
};

// Installs the handlers if they are not yet installed; idempotent.
void install_end_handlers();

// Chooses the policy of one of the four signals (installs the handlers).
// A deferred signal interrupts a blocking read (EINTR) so that the program
// can look at it at once. Deferring also makes this layer's calls that a
// signal interrupts fail while a deferred signal waits, instead of being
// made again (device_error.h's interruption handler), until the program
// installs a handler of its own after this.
void set_signal_policy(Signal sig, SignalPolicy policy);

// A deferred signal not yet taken, which it forgets; none when there is
// none. terminate, hang_up and quit come before interrupt.
Signal take_deferred_signal();

// The signal take_deferred_signal would hand over, left where it is: for a
// layer that passes the request on (to a child it waits for) while its
// caller decides what to do about it.
Signal pending_deferred_signal();

// Whether sig (not none) was deferred and not yet taken.
bool deferred_signal_waits(Signal sig);

// ---- stop and continue -----------------------------------------------------

// True once after the program was stopped (Ctrl-Z) and continued: what it
// showed on the terminal may be gone under the shell's lines. The end steps
// have taken up their settings again already; a program with a screen
// draws it again.
bool take_continued_after_stop();

} // namespace platform
