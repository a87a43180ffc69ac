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

enum class FaultKind { none, read, write, short_write, full, device };

constexpr int call_kinds = 6;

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

// "DEVICE@CALL:N"; false when text is not of that form.
bool parse_device_fault(const char* text) {
    struct Device {
        const char* name;
        int error;
    };
    static const Device devices[] = {
        {"erofs@", EROFS}, {"enomedium@", ENOMEDIUM}, {"enxio@", ENXIO}, {"eio@", EIO}};
    struct Call {
        const char* name;
        FaultCall call;
    };
    static const Call calls[] = {
        {"read:", FaultCall::read},     {"write:", FaultCall::write},
        {"open:", FaultCall::open},     {"create:", FaultCall::create},
        {"mkdir:", FaultCall::make_directory}, {"statfs:", FaultCall::disk_space}};
    for (const Device& d : devices) {
        size_t length = strlen(d.name);
        if (strncmp(text, d.name, length) != 0) continue;
        const char* rest = text + length;
        for (const Call& c : calls) {
            size_t call_length = strlen(c.name);
            if (strncmp(rest, c.name, call_length) != 0) continue;
            unsigned long n = count_of(rest + call_length);
            if (n == 0) return true;  // names no call: no fault
            state.kind = FaultKind::device;
            state.call = c.call;
            state.error = d.error;
            state.target = n;
            return true;
        }
        return true;
    }
    return false;
}

void parse_fault() {
    state = FaultState{};
    state.parsed = true;
    const char* text = getenv("ZOK_FAULT");
    if (text == nullptr || parse_device_fault(text)) return;
    struct Name {
        const char* prefix;
        FaultKind kind;
    };
    static const Name names[] = {
        {"read:", FaultKind::read},
        {"write:", FaultKind::write},
        {"short:", FaultKind::short_write},
        {"full:", FaultKind::full},
    };
    for (const Name& name : names) {
        size_t length = strlen(name.prefix);
        if (strncmp(text, name.prefix, length) != 0) continue;
        // A malformed count or a count of 0 names no call: no fault.
        unsigned long n = count_of(text + length);
        if (n == 0) return;
        state.kind = name.kind;
        state.target = n;
        return;
    }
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
    case FaultKind::none:
        break;
    }
    return FaultAction::none;
}

int fault_errno() { return state.error; }

void fault_seam_reset() { parse_fault(); }

#else

FaultAction fault_for(FaultCall) { return FaultAction::none; }
int fault_errno() { return 0; }
void fault_seam_reset() {}

#endif

} // namespace platform
