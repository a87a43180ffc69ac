// fuzz_replay_terminal_keys_test.cpp - the seeds and saved crashers of fuzz_terminal_keys,
// replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_terminal_keys_one_input
#include "fuzz/fuzz_terminal_keys.cpp"
#undef LLVMFuzzerTestOneInput

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, TerminalKeysSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_terminal_keys", fuzz_terminal_keys_one_input), 0u);
}
