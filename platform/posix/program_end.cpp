// program_end.cpp - the signal handlers that run the end on POSIX, the
// signals' numbers, and the removal of a registered file.
//
// The registry itself is shared (platform/program_end.cpp); what is here
// follows its rules, since all of it runs inside a handler: fixed static
// data and lock-free atomics, and only calls a handler may make (files are
// removed with unlinkat).
#include "platform/program_end.h"

#include "platform/program_end_backend.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Where a removal slot's file is: the folder path is relative to (AT_FDCWD
// for a plain path) and the path. The slot's state is the registry's.
struct RemovalPlace {
    int folder;
    char path[removal_path_capacity];
};

RemovalPlace removal_places[removal_capacity];
std::atomic<int> continued{0};

// The ending signal whose number a handler is given; none for another.
Signal signal_of_number(int number) {
    for (Signal sig : ending_signals)
        if (signal_number(sig) == number) return sig;
    return Signal::none;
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
    Signal which = signal_of_number(sig);
    SignalPolicy policy = backend::policy_of(which);
    if (policy == SignalPolicy::defer) {
        backend::note_deferred_signal(which);
        return;
    }
    finish(sig, policy);
}

// Adds the numbers of the ending signals to set.
void add_ending_signals(sigset_t* set) {
    for (Signal sig : ending_signals) sigaddset(set, signal_number(sig));
}

void install_handler(int sig, void (*handler)(int), bool restart);

// A stop request from outside: hand the terminal back while stopped and take
// the program's settings up again when continued.
void on_stop(int sig) {
    int saved_errno = errno;
    backend::put_back_steps_for_stop();
    signal(sig, SIG_DFL);
    unblock(sig);
    raise(sig);  // stops here until SIGCONT
    install_handler(sig, on_stop, true);
    backend::take_up_steps_after_stop();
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
    add_ending_signals(&action.sa_mask);
    action.sa_flags = restart ? SA_RESTART : 0;
    sigaction(sig, &action, nullptr);
}

int register_removal(int folder, const char* path) {
    size_t length = 0;
    while (path[length] != '\0') ++length;
    if (length >= removal_path_capacity) return -1;
    int slot = backend::claim_removal_slot();
    if (slot < 0) return -1;
    removal_places[slot].folder = folder;
    for (size_t k = 0; k <= length; ++k) removal_places[slot].path[k] = path[k];
    backend::arm_removal_slot(slot);
    return slot;
}

// The calling thread's mask before the outermost hold, and how deep the
// holds go (only one thread holds).
sigset_t mask_before_hold;
int hold_depth = 0;

} // namespace

// ---- what the shared registry asks of the system ---------------------------

namespace backend {

void install_system_handlers() {
    for (Signal sig : ending_signals)
        install_handler(signal_number(sig), on_ending_signal, policy_of(sig) != SignalPolicy::defer);
    install_handler(SIGTSTP, on_stop, true);
}

void signal_policy_changed(Signal sig, SignalPolicy policy) {
    install_handler(signal_number(sig), on_ending_signal, policy != SignalPolicy::defer);
}

// A signal leaves nothing behind but its flag.
void deferred_signal_taken() {}

void remove_registered_file(int slot) {
    unlinkat(removal_places[slot].folder, removal_places[slot].path, 0);
}

void end_by_signal(Signal sig, SignalPolicy policy) { finish(signal_number(sig), policy); }

} // namespace backend

// ---- the interface's system half --------------------------------------------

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

bool take_continued_after_stop() { return continued.exchange(0) != 0; }

int remove_at_end(const char* path) { return register_removal(AT_FDCWD, path); }

int remove_at_end_in(const Folder& folder, const char* name) {
    return register_removal(folder.handle.fd, name);
}

void hold_ending_signals() {
    if (hold_depth++ > 0) return;
    sigset_t ending;
    sigemptyset(&ending);
    add_ending_signals(&ending);
    pthread_sigmask(SIG_BLOCK, &ending, &mask_before_hold);
}

void release_ending_signals() {
    if (hold_depth == 0 || --hold_depth > 0) return;
    pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

} // namespace platform
