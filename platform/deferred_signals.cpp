// deferred_signals.cpp - handlers that only note SIGINT and the ending
// signals; see deferred_signals.h for why.
#include "platform/deferred_signals.h"

#include <csignal>
#include <unistd.h>

namespace platform {

namespace {

volatile sig_atomic_t break_noted = 0;
volatile sig_atomic_t end_signal = 0;
void (*volatile emergency)() = nullptr;
bool installed = false;

void on_break(int) { break_noted = 1; }

void on_end(int sig) {
    if (end_signal == 0) {
        end_signal = sig;
        return;
    }
    if (emergency != nullptr) emergency();
    _exit(128 + end_signal);
}

void install(int sig, void (*handler)(int)) {
    struct sigaction action;
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: waits and reads return at once
    sigaction(sig, &action, nullptr);
}

} // namespace

void deferred_signals_install(void (*emergency_restore)()) {
    emergency = emergency_restore;
    if (installed) return;
    installed = true;
    install(SIGINT, on_break);
    install(SIGTERM, on_end);
    install(SIGHUP, on_end);
    install(SIGQUIT, on_end);
}

bool deferred_break_take() {
    if (break_noted == 0) return false;
    break_noted = 0;
    return true;
}

int deferred_end_signal() { return end_signal; }

} // namespace platform
