// clock.h - the PC's tick clock (18.2 ticks a second since program start)
// and the waits measured by it.
//
// The installer counts time in BIOS clock ticks. Here a tick is derived from
// the monotonic clock, so changing the system time never stretches a wait.
// A clock can also run on simulated time, which only moves when the program
// waits: tests and the fuzzer see every time-out expire at once and
// identically on every run.
#pragma once

#include <cstdint>

namespace platform {

struct Clock {
    bool simulated;
    int64_t start_ms;    // monotonic milliseconds at clock_start
    int64_t simulated_ms;
};

void clock_start(Clock& c, bool simulated);

// Milliseconds since clock_start.
int64_t clock_ms(const Clock& c);

// Clock ticks since clock_start: milliseconds x 182 / 10,000.
int32_t clock_ticks(const Clock& c);

// Waits ms milliseconds (nothing for ms <= 0). Returns early, with false,
// when a signal arrives, so that the caller can look at it; simulated time
// simply moves on.
bool clock_sleep_ms(Clock& c, int64_t ms);

} // namespace platform
