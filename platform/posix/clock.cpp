// clock.cpp - ticks from the monotonic clock, and waits that a signal ends.
//
// The waits use nanosleep without restarting it, so a signal noted by a
// handler (Ctrl-Break, a request to end) reaches the waiting code at once
// instead of after the whole wait.
#include "platform/clock.h"

#include <cerrno>
#include <time.h>

namespace platform {

namespace {

int64_t monotonic_ms() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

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
    struct timespec wait;
    wait.tv_sec = time_t(ms / 1000);
    wait.tv_nsec = long(ms % 1000) * 1000000;
    return nanosleep(&wait, nullptr) == 0 || errno != EINTR;
}

} // namespace platform
