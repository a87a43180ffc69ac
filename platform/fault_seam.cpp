// fault_seam.cpp - the ZOK_FAULT switch that makes file calls fail.
//
// Only the zok_platform_faults library is built with ZOK_FAULT_SEAM; there the
// variable is parsed on the first file call and every call is counted by its
// kind. In the shipped build every query is a constant "none" and no
// environment is read, so a user's environment cannot change a program.
#include "platform/fault_seam.h"

#ifdef ZOK_FAULT_SEAM
#include <cerrno>
#include <cstdlib>
#include <cstring>
#endif

namespace platform {

#ifdef ZOK_FAULT_SEAM

namespace {

// The kinds named by a word, in the order of the words below, then device.
enum class FaultKind { none, read, write, short_write, full, unnamed, device };

constexpr int call_kinds = 7;

struct FaultState {
    bool parsed = false;
    FaultKind kind = FaultKind::none;
    FaultCall call = FaultCall::read;  // the kind of call a device fault hits
    int error = 0;                     // its error number
    unsigned long target = 0;          // 1-based number of the call that fails
    unsigned long counts[call_kinds] = {};
};

FaultState state;

// The count behind a prefix such as "read:"; 0 for a malformed one.
unsigned long count_of(const char* digits) {
    char* end = nullptr;
    unsigned long n = strtoul(digits, &end, 10);
    return end == digits || *end != '\0' ? 0 : n;
}

// The index of the word that text begins with, followed by the stop
// character; -1 when none. *rest is behind the stop.
int word_at(const char* text, const char* const* words, int count, char stop, const char** rest) {
    for (int i = 0; i < count; ++i) {
        size_t n = strlen(words[i]);
        if (strncmp(text, words[i], n) == 0 && text[n] == stop) {
            *rest = text + n + 1;
            return i;
        }
    }
    return -1;
}

void parse_fault() {
    state = FaultState{};
    state.parsed = true;
    const char* text = getenv("ZOK_FAULT");
    if (text == nullptr) return;
    static const char* const devices[] = {"erofs", "enomedium", "enxio", "eio"};
    static const int errors[] = {EROFS, ENOMEDIUM, ENXIO, EIO};
    // In the order of FaultCall.
    static const char* const calls[call_kinds] = {"read",  "write",  "open",   "create",
                                                  "mkdir", "statfs", "unnamed"};
    static const char* const kinds[] = {"read", "write", "short", "full", "unnamed"};
    const char* rest = nullptr;
    int device = word_at(text, devices, 4, '@', &rest);
    int call = device >= 0 ? word_at(rest, calls, call_kinds, ':', &rest) : -1;
    int kind = device < 0 ? word_at(text, kinds, 5, ':', &rest) : -1;
    // A malformed count or a count of 0 names no call: no fault.
    unsigned long n = rest != nullptr ? count_of(rest) : 0;
    if (n == 0) return;
    if (call >= 0) {
        state.kind = FaultKind::device;
        state.call = FaultCall(call);
        state.error = errors[device];
    } else if (kind >= 0) {
        state.kind = FaultKind(kind + 1);
    } else {
        return;
    }
    state.target = n;
}

} // namespace

FaultAction fault_for(FaultCall call) {
    if (!state.parsed) parse_fault();
    unsigned long n = ++state.counts[int(call)];
    switch (state.kind) {
    case FaultKind::read:
        if (call == FaultCall::read && n == state.target) return FaultAction::fail;
        break;
    case FaultKind::write:
        if (call == FaultCall::write && n == state.target) return FaultAction::fail;
        break;
    case FaultKind::short_write:
        if (call == FaultCall::write && n == state.target) return FaultAction::short_write;
        break;
    case FaultKind::full:
        if (call == FaultCall::write && n >= state.target) return FaultAction::disk_full;
        break;
    case FaultKind::device:
        if (call == state.call && n == state.target) return FaultAction::device_error;
        break;
    case FaultKind::unnamed:
        if (call == FaultCall::unnamed && n == state.target) return FaultAction::unsupported;
        break;
    case FaultKind::none:
        break;
    }
    return FaultAction::none;
}

int fault_errno() { return state.error; }

void fault_seam_reset() { parse_fault(); }

#else

void fault_seam_reset() {}

#endif

} // namespace platform
