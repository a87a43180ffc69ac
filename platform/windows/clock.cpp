// clock.cpp - ticks from the system's tick count, and waits that a request
// to end cuts short.
//
// GetTickCount64 is monotonic and needs no thread library; a wait waits on
// the event of a deferred request to end (console_keys.h), so a Ctrl-C
// reaches the waiting code at once instead of after the whole wait.
#include "platform/clock.h"

#include "platform/windows/console_keys.h"

namespace platform {

namespace {

int64_t monotonic_ms() { return int64_t(GetTickCount64()); }

} // namespace

void clock_start(Clock& c, bool simulated) {
    c.simulated = simulated;
    c.start_ms = simulated ? 0 : monotonic_ms();
    c.simulated_ms = 0;
}

int64_t clock_ms(const Clock& c) { return c.simulated ? c.simulated_ms : monotonic_ms() - c.start_ms; }

int32_t clock_ticks(const Clock& c) { return int32_t(clock_ms(c) * 182 / 10000); }

bool clock_sleep_ms(Clock& c, int64_t ms) {
    if (ms <= 0) return true;
    if (c.simulated) {
        c.simulated_ms += ms;
        return true;
    }
    DWORD wait = ms > 0x7FFFFFFF ? 0x7FFFFFFF : DWORD(ms);
    return WaitForSingleObject(windows_detail::ending_request_event(), wait) != WAIT_OBJECT_0;
}

} // namespace platform
