// program_end.cpp - the registry of end steps and files to remove, and the
// console control handler that runs the end on Windows.
//
// The registry is the POSIX backend's: fixed-size static data of plain
// types and lock-free atomics, one atomic exchange per change of a slot, so
// that the handler may read it at any moment. Windows has no signals: the
// console calls a control handler on a thread of its own. Ctrl-C and
// Ctrl-Break are the interrupt and follow its policy; closing the console
// window, logging off and shutting down are the hang-up. A deferred request
// is noted and sets an event that every wait of this layer waits on, which
// ends the wait as a signal ends poll on POSIX. The console ends a program
// whose handler returns from a close a few seconds later, so for a deferred
// hang-up the handler gives the program that time to end by itself and
// then ends it. Nothing stops a program here (there is no Ctrl-Z), and the
// terminate and quit requests never come: the system kills outright.
#include "platform/program_end.h"

#include "platform/device_error.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/wide.h"

#include <atomic>
#include <cstdlib>

namespace platform {

using namespace windows_detail;

namespace {

constexpr int slot_free = 0;
constexpr int slot_filling = 1;
constexpr int slot_armed = 2;
constexpr int slot_done = 3;

struct StepSlot {
    std::atomic<int> state;
    void (*volatile put_back)();
    void (*volatile take_up_again)();
};

struct RemovalSlot {
    std::atomic<int> state;
    wchar_t path[removal_path_capacity];
};

StepSlot steps[end_step_capacity];
RemovalSlot removals[removal_capacity];

const Signal ending_signals[] = {Signal::terminate, Signal::hang_up, Signal::quit, Signal::interrupt};
constexpr int ending_signal_count = sizeof ending_signals / sizeof ending_signals[0];

std::atomic<unsigned char> policies[ending_signal_count];
std::atomic<int> deferred[ending_signal_count];
bool handlers_installed = false;
std::atomic<int> hold_depth{0};
HANDLE request_event = nullptr;

// How long a deferred hang-up gives the program to end by itself: the
// console ends it five seconds after the close.
constexpr DWORD hang_up_grace_ms = 4000;

// The exit code of a program that Ctrl-C ends, as the console reports one.
constexpr UINT control_c_exit = 0xC000013A;

bool go_on_unless_deferred(void*) { return pending_deferred_signal() == Signal::none; }

int signal_index(Signal sig) {
    for (int i = 0; i < ending_signal_count; ++i)
        if (ending_signals[i] == sig) return i;
    return -1;
}

SignalPolicy policy_of(Signal sig) {
    int i = signal_index(sig);
    return i < 0 ? SignalPolicy::end_by_signal : SignalPolicy(policies[i].load());
}

[[noreturn]] void finish(Signal sig, SignalPolicy policy) {
    run_end_steps();
    ExitProcess(policy == SignalPolicy::end_with_code ? UINT(signal_exit_code(sig)) : control_c_exit);
}

BOOL WINAPI on_control(DWORD event) {
    Signal sig;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: sig = Signal::interrupt; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: sig = Signal::hang_up; break;
    default: return FALSE;
    }
    // A step that must not be cut in two finishes first.
    while (hold_depth.load() > 0) Sleep(1);
    SignalPolicy policy = policy_of(sig);
    if (policy == SignalPolicy::defer) {
        deferred[signal_index(sig)].store(1);
        SetEvent(ending_request_event());
        if (sig != Signal::hang_up) return TRUE;
        Sleep(hang_up_grace_ms);
        policy = SignalPolicy::end_with_code;
    }
    finish(sig, policy);
}

} // namespace

namespace windows_detail {

HANDLE ending_request_event() {
    if (request_event == nullptr) {
        HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (InterlockedCompareExchangePointer(&request_event, made, nullptr) != nullptr)
            CloseHandle(made);
    }
    return request_event;
}

} // namespace windows_detail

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

// The POSIX numbers, so that exit codes read the same on both systems.
int signal_number(Signal sig) {
    switch (sig) {
    case Signal::none: break;
    case Signal::interrupt: return 2;
    case Signal::terminate: return 15;
    case Signal::hang_up: return 1;
    case Signal::quit: return 3;
    }
    return 0;
}

int signal_exit_code(Signal sig) { return 128 + signal_number(sig); }

void install_end_handlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    ending_request_event();
    SetConsoleCtrlHandler(on_control, TRUE);
    std::atexit(run_end_steps);
}

void set_signal_policy(Signal sig, SignalPolicy policy) {
    int i = signal_index(sig);
    if (i < 0) return;
    policies[i].store(static_cast<unsigned char>(policy));
    if (policy == SignalPolicy::defer) set_interruption_handler(go_on_unless_deferred, nullptr);
    install_end_handlers();
}

Signal take_deferred_signal() {
    Signal taken = Signal::none;
    for (int i = 0; i < ending_signal_count && taken == Signal::none; ++i)
        if (deferred[i].exchange(0) != 0) taken = ending_signals[i];
    if (pending_deferred_signal() == Signal::none && request_event != nullptr) ResetEvent(request_event);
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

bool take_continued_after_stop() { return false; }

bool add_end_step(EndStep step) {
    if (step.put_back == nullptr) return false;
    install_end_handlers();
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

int register_removal(const WidePath& path) {
    if (path.length >= removal_path_capacity) return -1;
    install_end_handlers();
    for (int i = 0; i < removal_capacity; ++i) {
        int expected = slot_free;
        if (!removals[i].state.compare_exchange_strong(expected, slot_filling)) continue;
        for (size_t k = 0; k <= path.length; ++k) removals[i].path[k] = path.text[k];
        removals[i].state.store(slot_armed);
        return i;
    }
    return -1;
}

} // namespace

int remove_at_end(const char* path) {
    // As on POSIX, a relative path is taken from the folder current at the end.
    WidePath wide;
    if (!wide_path(path, &wide)) return -1;
    return register_removal(wide);
}

int remove_at_end_in(const Folder& folder, const char* name) {
    WidePath path;
    if (!wide_path_of_handle(handle_of(folder.handle.fd), &path) || !wide_path_append(&path, name))
        return -1;
    return register_removal(path);
}

void keep_at_end(int slot) {
    if (slot < 0 || slot >= removal_capacity) return;
    removals[slot].state.store(slot_free);
}

void hold_ending_signals() { ++hold_depth; }

void release_ending_signals() {
    int depth = hold_depth.load();
    while (depth > 0 && !hold_depth.compare_exchange_weak(depth, depth - 1)) {
    }
}

void run_end_steps() {
    for (int i = end_step_capacity - 1; i >= 0; --i) {
        int expected = slot_armed;
        if (steps[i].state.compare_exchange_strong(expected, slot_done)) steps[i].put_back();
    }
    for (RemovalSlot& slot : removals) {
        int expected = slot_armed;
        if (!slot.state.compare_exchange_strong(expected, slot_free)) continue;
        // A file the program made read-only is still its own to remove.
        DWORD a = GetFileAttributesW(slot.path);
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(slot.path, a & ~DWORD(FILE_ATTRIBUTE_READONLY));
        DeleteFileW(slot.path);
    }
}

void end_program(int exit_code) {
    run_end_steps();
    std::exit(exit_code);
}

void end_program_by_signal(Signal sig) {
    SignalPolicy policy = policy_of(sig);
    finish(sig, policy == SignalPolicy::end_with_code ? policy : SignalPolicy::end_by_signal);
}

} // namespace platform
