// program_end.cpp - the registry of end steps and files to remove, and the
// signal handlers that run the end.
//
// All state is fixed-size static data of plain types and lock-free atomics,
// zero at start, so that a signal handler may read it at any moment and the
// stubs pay nothing in file size or start-up. A slot's state is changed with
// one atomic exchange: whoever takes a step from "armed" to "done" runs it,
// so a step runs once even when a signal interrupts the end while it runs
// (the handler then goes on with the steps not yet taken). Files are removed
// with unlinkat, which a handler may call.
#include "platform/program_end.h"

#include "platform/device_error.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int slot_free = 0;
constexpr int slot_filling = 1;  // removal slots: the path is being copied
constexpr int slot_armed = 2;
constexpr int slot_done = 3;     // end steps: run by an end

struct StepSlot {
    std::atomic<int> state;
    void (*volatile put_back)();
    void (*volatile take_up_again)();
};

struct RemovalSlot {
    std::atomic<int> state;
    int folder;  // the folder path is relative to, AT_FDCWD for a plain path
    char path[removal_path_capacity];
};

StepSlot steps[end_step_capacity];
RemovalSlot removals[removal_capacity];

// The signals that end a program, in the order take_deferred_signal hands
// deferred ones over. Policies and deferred flags are kept in this order.
const Signal ending_signals[] = {Signal::terminate, Signal::hang_up, Signal::quit, Signal::interrupt};
constexpr int ending_signal_count = sizeof ending_signals / sizeof ending_signals[0];

std::atomic<unsigned char> policies[ending_signal_count];
std::atomic<int> deferred[ending_signal_count];
bool handlers_installed = false;
std::atomic<int> continued{0};

// An interrupted call is made again unless a deferred signal waits.
bool go_on_unless_deferred(void*) { return pending_deferred_signal() == Signal::none; }

int signal_index(Signal sig) {
    for (int i = 0; i < ending_signal_count; ++i)
        if (ending_signals[i] == sig) return i;
    return -1;
}

// The same for the system's number that a handler is given.
int number_index(int number) {
    for (int i = 0; i < ending_signal_count; ++i)
        if (signal_number(ending_signals[i]) == number) return i;
    return -1;
}

SignalPolicy policy_of(int number) {
    int i = number_index(number);
    return i < 0 ? SignalPolicy::end_by_signal : SignalPolicy(policies[i].load());
}

void put_back_all_for_stop() {
    for (int i = end_step_capacity - 1; i >= 0; --i)
        if (steps[i].state.load() == slot_armed && steps[i].put_back) steps[i].put_back();
}

void take_up_all_after_stop() {
    for (int i = 0; i < end_step_capacity; ++i)
        if (steps[i].state.load() == slot_armed && steps[i].take_up_again) steps[i].take_up_again();
}

void unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

[[noreturn]] void finish(int sig, SignalPolicy policy) {
    run_end_steps();
    if (policy == SignalPolicy::end_with_code) _exit(128 + sig);
    signal(sig, SIG_DFL);
    unblock(sig);
    raise(sig);
    _exit(128 + sig);  // only if the signal did not end the process
}

void on_ending_signal(int sig) {
    SignalPolicy policy = policy_of(sig);
    if (policy == SignalPolicy::defer) {
        int i = number_index(sig);
        if (i >= 0) deferred[i].store(1);
        return;
    }
    finish(sig, policy);
}

void install_handler(int sig, void (*handler)(int), bool restart);

// A stop request from outside: hand the terminal back while stopped and take
// the program's settings up again when continued.
void on_stop(int sig) {
    int saved_errno = errno;
    put_back_all_for_stop();
    signal(sig, SIG_DFL);
    unblock(sig);
    raise(sig);  // stops here until SIGCONT
    install_handler(sig, on_stop, true);
    take_up_all_after_stop();
    continued.store(1);
    errno = saved_errno;
}

// Installs handler unless the signal is ignored or has a handler that is not
// one of ours.
void install_handler(int sig, void (*handler)(int), bool restart) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) return;
    if ((old.sa_flags & SA_SIGINFO) != 0) return;
    if (old.sa_handler != SIG_DFL && old.sa_handler != on_ending_signal && old.sa_handler != on_stop)
        return;
    struct sigaction action;
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // While one ending signal runs the end, the others wait.
    for (Signal other : ending_signals) sigaddset(&action.sa_mask, signal_number(other));
    action.sa_flags = restart ? SA_RESTART : 0;
    sigaction(sig, &action, nullptr);
}

} // namespace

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

int signal_number(Signal sig) {
    switch (sig) {
    case Signal::none: break;
    case Signal::interrupt: return SIGINT;
    case Signal::terminate: return SIGTERM;
    case Signal::hang_up: return SIGHUP;
    case Signal::quit: return SIGQUIT;
    }
    return 0;
}

int signal_exit_code(Signal sig) { return 128 + signal_number(sig); }

void install_end_handlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    for (int i = 0; i < ending_signal_count; ++i)
        install_handler(signal_number(ending_signals[i]), on_ending_signal,
                        SignalPolicy(policies[i].load()) != SignalPolicy::defer);
    install_handler(SIGTSTP, on_stop, true);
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
        install_handler(signal_number(sig), on_ending_signal, policy != SignalPolicy::defer);
    }
}

Signal take_deferred_signal() {
    for (int i = 0; i < ending_signal_count; ++i)
        if (deferred[i].exchange(0) != 0) return ending_signals[i];
    return Signal::none;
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

bool take_continued_after_stop() { return continued.exchange(0) != 0; }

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

namespace {

int register_removal(int folder, const char* path) {
    size_t length = 0;
    while (path[length] != '\0') ++length;
    if (length >= removal_path_capacity) return -1;
    install_end_handlers();
    for (int i = 0; i < removal_capacity; ++i) {
        int expected = slot_free;
        if (!removals[i].state.compare_exchange_strong(expected, slot_filling)) continue;
        removals[i].folder = folder;
        for (size_t k = 0; k <= length; ++k) removals[i].path[k] = path[k];
        removals[i].state.store(slot_armed);
        return i;
    }
    return -1;
}

} // namespace

int remove_at_end(const char* path) { return register_removal(AT_FDCWD, path); }

int remove_at_end_in(const Folder& folder, const char* name) {
    return register_removal(folder.handle.fd, name);
}

void keep_at_end(int slot) {
    if (slot < 0 || slot >= removal_capacity) return;
    removals[slot].state.store(slot_free);
}

namespace {

// The calling thread's mask before the outermost hold, and how deep the
// holds go (only one thread holds).
sigset_t mask_before_hold;
int hold_depth = 0;

} // namespace

void hold_ending_signals() {
    if (hold_depth++ > 0) return;
    sigset_t ending;
    sigemptyset(&ending);
    for (Signal sig : ending_signals) sigaddset(&ending, signal_number(sig));
    pthread_sigmask(SIG_BLOCK, &ending, &mask_before_hold);
}

void release_ending_signals() {
    if (hold_depth == 0 || --hold_depth > 0) return;
    pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

void run_end_steps() {
    int saved_errno = errno;
    for (int i = end_step_capacity - 1; i >= 0; --i) {
        int expected = slot_armed;
        if (steps[i].state.compare_exchange_strong(expected, slot_done)) steps[i].put_back();
    }
    for (RemovalSlot& slot : removals) {
        int expected = slot_armed;
        if (slot.state.compare_exchange_strong(expected, slot_free)) unlinkat(slot.folder, slot.path, 0);
    }
    errno = saved_errno;
}

void end_program(int exit_code) {
    run_end_steps();
    std::exit(exit_code);
}

void end_program_by_signal(Signal sig) {
    int number = signal_number(sig);
    SignalPolicy policy = policy_of(number);
    finish(number, policy == SignalPolicy::end_with_code ? policy : SignalPolicy::end_by_signal);
}

} // namespace platform
