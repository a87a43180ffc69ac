// wait.cpp - waiting by the steady clock.
#include "tests/support/wait.h"

#include <thread>

namespace testing_support {

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds budget,
                std::chrono::milliseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    for (;;) {
        // The clock is read before the look, so a look that took long after
        // the deadline still counts.
        const bool last = std::chrono::steady_clock::now() >= deadline;
        if (condition()) return true;
        if (last) return false;
        std::this_thread::sleep_for(step);
    }
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline, int cap) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    return left.count() < cap ? int(left.count()) : cap;
}

} // namespace testing_support
