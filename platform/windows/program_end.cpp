// program_end.cpp - the console control handler that runs the end on
// Windows, the signals' numbers, and the removal of a registered file.
//
// The registry is shared (platform/program_end.cpp): fixed-size static data
// of plain types and lock-free atomics, one atomic exchange per change of a
// slot, so that the handler may read it at any moment. Windows has no
// signals: the console calls a control handler on a thread of its own.
// Ctrl-C and Ctrl-Break are the interrupt and follow its policy; closing
// the console window, logging off and shutting down are the hang-up. A
// deferred request is noted and sets an event that every wait of this layer
// waits on, which ends the wait as a signal ends poll on POSIX. The console
// ends a program whose handler returns from a close a few seconds later, so
// for a deferred hang-up the handler gives the program that time to end by
// itself and then ends it. Nothing stops a program here (there is no
// Ctrl-Z), and the terminate and quit requests never come: the system kills
// outright.
#include "platform/program_end.h"

#include "platform/program_end_backend.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/wide.h"

#include <atomic>

namespace platform {

using namespace windows_detail;

namespace {

// The path of the file of each removal slot; the slot's state is the
// registry's.
wchar_t removal_paths[removal_capacity][removal_path_capacity];

std::atomic<int> hold_depth{0};
HANDLE request_event = nullptr;

// How long a deferred hang-up gives the program to end by itself: the
// console ends it five seconds after the close.
constexpr DWORD hang_up_grace_ms = 4000;

// The exit code of a program that Ctrl-C ends, as the console reports one.
constexpr UINT control_c_exit = 0xC000013A;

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
    SignalPolicy policy = backend::policy_of(sig);
    if (policy == SignalPolicy::defer) {
        backend::note_deferred_signal(sig);
        SetEvent(ending_request_event());
        if (sig != Signal::hang_up) return TRUE;
        Sleep(hang_up_grace_ms);
        policy = SignalPolicy::end_with_code;
    }
    finish(sig, policy);
}

int register_removal(const WidePath& path) {
    if (path.length >= removal_path_capacity) return -1;
    int slot = backend::claim_removal_slot();
    if (slot < 0) return -1;
    for (size_t k = 0; k <= path.length; ++k) removal_paths[slot][k] = path.text[k];
    backend::arm_removal_slot(slot);
    return slot;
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

// ---- what the shared registry asks of the system ---------------------------

namespace backend {

void install_system_handlers() {
    ending_request_event();
    SetConsoleCtrlHandler(on_control, TRUE);
}

// The control handler reads the policy when a request comes.
void signal_policy_changed(Signal, SignalPolicy) {}

// The event stays set while a deferred request waits.
void deferred_signal_taken() {
    if (pending_deferred_signal() == Signal::none && request_event != nullptr) ResetEvent(request_event);
}

void remove_registered_file(int slot) {
    const wchar_t* path = removal_paths[slot];
    // A file the program made read-only is still its own to remove.
    DWORD a = GetFileAttributesW(path);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path, a & ~DWORD(FILE_ATTRIBUTE_READONLY));
    DeleteFileW(path);
}

void end_by_signal(Signal sig, SignalPolicy policy) { finish(sig, policy); }

} // namespace backend

// ---- the interface's system half --------------------------------------------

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

bool take_continued_after_stop() { return false; }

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

void hold_ending_signals() { ++hold_depth; }

void release_ending_signals() {
    int depth = hold_depth.load();
    while (depth > 0 && !hold_depth.compare_exchange_weak(depth, depth - 1)) {
    }
}

} // namespace platform
