// program_end.cpp - the registry of end steps and files to remove, and the
// policies and deferred requests of the signals that end a program: the
// part of the end that is the same on every system. The handlers, the
// signals' numbers and the removal of a file are the backend's
// (posix/program_end.cpp, windows/program_end.cpp; program_end_backend.h).
//
// All state is fixed-size static data of plain types and lock-free atomics,
// zero at start, so that a signal handler may read it at any moment and the
// stubs pay nothing in file size or start-up. A slot's state is changed with
// one atomic exchange: whoever takes a step from "armed" to "done" runs it,
// so a step runs once even when a signal interrupts the end while it runs
// (the handler then goes on with the steps not yet taken), and whoever
// takes a removal from "armed" to "free" removes the file.
#include "platform/program_end.h"

#include "platform/device_error.h"
#include "platform/program_end_backend.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

constexpr int slot_free = 0;
constexpr int slot_filling = 1;  // being filled in by the part that took it
constexpr int slot_armed = 2;
constexpr int slot_done = 3;     // end steps: run by an end

struct StepSlot {
    std::atomic<int> state;
    void (*volatile put_back)();
    void (*volatile take_up_again)();
};

StepSlot steps[end_step_capacity];
// The states of the removal slots; what each removes is the backend's.
std::atomic<int> removal_states[removal_capacity];

// Policies and deferred flags, in the order of ending_signals.
std::atomic<unsigned char> policies[ending_signal_count];
std::atomic<int> deferred[ending_signal_count];
bool handlers_installed = false;

// An interrupted call is made again unless a deferred signal waits.
bool go_on_unless_deferred(void*) { return pending_deferred_signal() == Signal::none; }

int signal_index(Signal sig) {
    for (int i = 0; i < ending_signal_count; ++i)
        if (ending_signals[i] == sig) return i;
    return -1;
}

} // namespace

// ---- shared with the backend --------------------------------------------------

namespace backend {

SignalPolicy policy_of(Signal sig) {
    int i = signal_index(sig);
    return i < 0 ? SignalPolicy::end_by_signal : SignalPolicy(policies[i].load());
}

void note_deferred_signal(Signal sig) {
    int i = signal_index(sig);
    if (i >= 0) deferred[i].store(1);
}

void put_back_steps_for_stop() {
    for (int i = end_step_capacity - 1; i >= 0; --i)
        if (steps[i].state.load() == slot_armed && steps[i].put_back) steps[i].put_back();
}

void take_up_steps_after_stop() {
    for (int i = 0; i < end_step_capacity; ++i)
        if (steps[i].state.load() == slot_armed && steps[i].take_up_again) steps[i].take_up_again();
}

int claim_removal_slot() {
    install_end_handlers();
    for (int i = 0; i < removal_capacity; ++i) {
        int expected = slot_free;
        if (removal_states[i].compare_exchange_strong(expected, slot_filling)) return i;
    }
    return -1;
}

void arm_removal_slot(int slot) { removal_states[slot].store(slot_armed); }

} // namespace backend

// ---- signals by name --------------------------------------------------------

const char* signal_name(Signal sig) {
    switch (sig) {
    case Signal::none: break;
    case Signal::interrupt: return "SIGINT";
    case Signal::terminate: return "SIGTERM";
    case Signal::hang_up: return "SIGHUP";
    case Signal::quit: return "SIGQUIT";
    }
    return "";
}

int signal_exit_code(Signal sig) { return 128 + signal_number(sig); }

// ---- policies and deferred signals -----------------------------------------

void install_end_handlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    backend::install_system_handlers();
    std::atexit(run_end_steps);
}

void set_signal_policy(Signal sig, SignalPolicy policy) {
    int i = signal_index(sig);
    if (i < 0) return;
    policies[i].store(static_cast<unsigned char>(policy));
    if (policy == SignalPolicy::defer) set_interruption_handler(go_on_unless_deferred, nullptr);
    if (!handlers_installed) {
        install_end_handlers();
    } else {
        backend::signal_policy_changed(sig, policy);
    }
}

Signal take_deferred_signal() {
    Signal taken = Signal::none;
    for (int i = 0; i < ending_signal_count && taken == Signal::none; ++i)
        if (deferred[i].exchange(0) != 0) taken = ending_signals[i];
    backend::deferred_signal_taken();
    return taken;
}

Signal pending_deferred_signal() {
    for (int i = 0; i < ending_signal_count; ++i)
        if (deferred[i].load() != 0) return ending_signals[i];
    return Signal::none;
}

bool deferred_signal_waits(Signal sig) {
    int i = signal_index(sig);
    return i >= 0 && deferred[i].load() != 0;
}

// ---- end steps and files to remove -----------------------------------------

bool add_end_step(EndStep step) {
    if (step.put_back == nullptr) return false;
    install_end_handlers();
    // A step already known (armed, or run by an earlier end) is armed again.
    for (StepSlot& slot : steps) {
        int state = slot.state.load();
        if ((state == slot_armed || state == slot_done) && slot.put_back == step.put_back) {
            slot.take_up_again = step.take_up_again;
            slot.state.store(slot_armed);
            return true;
        }
    }
    for (StepSlot& slot : steps) {
        int expected = slot_free;
        if (!slot.state.compare_exchange_strong(expected, slot_filling)) continue;
        slot.put_back = step.put_back;
        slot.take_up_again = step.take_up_again;
        slot.state.store(slot_armed);
        return true;
    }
    return false;
}

void remove_end_step(void (*put_back)()) {
    for (StepSlot& slot : steps) {
        if (slot.put_back != put_back) continue;
        int expected = slot_armed;
        if (!slot.state.compare_exchange_strong(expected, slot_free)) {
            expected = slot_done;
            slot.state.compare_exchange_strong(expected, slot_free);
        }
    }
}

void keep_at_end(int slot) {
    if (slot < 0 || slot >= removal_capacity) return;
    removal_states[slot].store(slot_free);
}

// ---- the end ---------------------------------------------------------------

void run_end_steps() {
    int saved_errno = errno;
    for (int i = end_step_capacity - 1; i >= 0; --i) {
        int expected = slot_armed;
        if (steps[i].state.compare_exchange_strong(expected, slot_done)) steps[i].put_back();
    }
    for (int i = 0; i < removal_capacity; ++i) {
        int expected = slot_armed;
        if (removal_states[i].compare_exchange_strong(expected, slot_free))
            backend::remove_registered_file(i);
    }
    errno = saved_errno;
}

void end_program(int exit_code) {
    run_end_steps();
    std::exit(exit_code);
}

void end_program_by_signal(Signal sig) {
    SignalPolicy policy = backend::policy_of(sig);
    backend::end_by_signal(sig, policy == SignalPolicy::end_with_code ? policy
                                                                      : SignalPolicy::end_by_signal);
}

} // namespace platform
