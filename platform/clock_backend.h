// clock_backend.h - the two things the shared clock (clock.cpp) asks of the
// system's backend (posix/clock.cpp, windows/clock.cpp). Only these files
// include it.
#pragma once

#include <cstdint>

namespace platform::backend {

// Milliseconds of a clock that only moves forward, from any start.
int64_t monotonic_ms();

// Waits ms milliseconds (ms > 0); false when a request to end cut the wait
// short, so that the caller can look at it at once.
bool sleep_ms(int64_t ms);

} // namespace platform::backend
