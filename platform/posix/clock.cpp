// clock.cpp - the monotonic clock, and waits that a signal ends.
//
// The waits use nanosleep without restarting it, so a signal noted by a
// handler (Ctrl-Break, a request to end) reaches the waiting code at once
// instead of after the whole wait.
#include "platform/clock_backend.h"

#include <cerrno>
#include <time.h>

namespace platform::backend {

int64_t monotonic_ms() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool sleep_ms(int64_t ms) {
    struct timespec wait;
    wait.tv_sec = time_t(ms / 1000);
    wait.tv_nsec = long(ms % 1000) * 1000000;
    return nanosleep(&wait, nullptr) == 0 || errno != EINTR;
}

} // namespace platform::backend
