// fault_seam.cpp - the ZOK_FAULT switch that makes file reads and writes fail.
//
// Only the zok_platform_faults library is built with ZOK_FAULT_SEAM; there the
// variable is parsed on the first file call and every read and write is
// counted. In the shipped build both queries are constant "none" and no
// environment is read, so a user's environment cannot change a program.
#include "platform/fault_seam.h"

#ifdef ZOK_FAULT_SEAM
#include <cstdlib>
#include <cstring>
#endif

namespace platform {

#ifdef ZOK_FAULT_SEAM

namespace {

enum class FaultKind { none, read, write, short_write, full };

struct FaultState {
    bool parsed = false;
    FaultKind kind = FaultKind::none;
    unsigned long target = 0;   // 1-based number of the call that fails
    unsigned long reads = 0;
    unsigned long writes = 0;
};

FaultState state;

void parse_fault() {
    state = FaultState{};
    state.parsed = true;
    const char* text = getenv("ZOK_FAULT");
    if (text == nullptr) return;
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
        const char* digits = text + length;
        char* end = nullptr;
        unsigned long n = strtoul(digits, &end, 10);
        // A malformed count or a count of 0 names no call: no fault.
        if (end == digits || *end != '\0' || n == 0) return;
        state.kind = name.kind;
        state.target = n;
        return;
    }
}

} // namespace

FaultAction fault_for_read() {
    if (!state.parsed) parse_fault();
    ++state.reads;
    if (state.kind == FaultKind::read && state.reads == state.target) return FaultAction::fail;
    return FaultAction::none;
}

FaultAction fault_for_write() {
    if (!state.parsed) parse_fault();
    ++state.writes;
    switch (state.kind) {
    case FaultKind::write:
        if (state.writes == state.target) return FaultAction::fail;
        break;
    case FaultKind::short_write:
        if (state.writes == state.target) return FaultAction::short_write;
        break;
    case FaultKind::full:
        if (state.writes >= state.target) return FaultAction::disk_full;
        break;
    default:
        break;
    }
    return FaultAction::none;
}

void fault_seam_reset() { parse_fault(); }

#else

FaultAction fault_for_read() { return FaultAction::none; }
FaultAction fault_for_write() { return FaultAction::none; }
void fault_seam_reset() {}

#endif

} // namespace platform
