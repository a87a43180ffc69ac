// wait.h - how a test waits for something that happens in another process
// (a child's output, its exit, a file it writes): it looks again until the
// thing has happened, for a time measured with the steady clock.
//
// A budget never decides a passing run, only how long a failing one takes to
// say so; a busy machine may need seconds for what takes milliseconds on an
// idle one, so the budgets are long.
#pragma once

#include <chrono>
#include <functional>

namespace testing_support {

// The budget for an event a test needs; it matters only when it never comes.
constexpr std::chrono::milliseconds wait_budget{30000};

// Looks at condition every step until it holds (true) or the budget has
// passed (false, after a last look). A look that costs a process (tmux's)
// takes a longer step.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds budget = wait_budget,
                std::chrono::milliseconds step = std::chrono::milliseconds(2));

// The time left until deadline, in whole milliseconds: at least 0, at most
// cap. For poll's timeout.
int milliseconds_until(std::chrono::steady_clock::time_point deadline, int cap);

} // namespace testing_support
