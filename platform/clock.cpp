// clock.cpp - ticks and waits, real or simulated: the part of the clock that
// is the same on every system. The monotonic time and the real wait are the
// backend's (posix/clock.cpp, windows/clock.cpp; clock_backend.h).
#include "platform/clock.h"

#include "platform/clock_backend.h"

namespace platform {

void clock_start(Clock& c, bool simulated) {
    c.simulated = simulated;
    c.start_ms = simulated ? 0 : backend::monotonic_ms();
    c.simulated_ms = 0;
}

int64_t clock_ms(const Clock& c) {
    return c.simulated ? c.simulated_ms : backend::monotonic_ms() - c.start_ms;
}

int32_t clock_ticks(const Clock& c) { return int32_t(clock_ms(c) * 182 / 10000); }

bool clock_sleep_ms(Clock& c, int64_t ms) {
    if (ms <= 0) return true;
    if (c.simulated) {
        c.simulated_ms += ms;
        return true;
    }
    return backend::sleep_ms(ms);
}

} // namespace platform
