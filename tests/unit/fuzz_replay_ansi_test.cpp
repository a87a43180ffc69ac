// fuzz_replay_ansi_test.cpp - the seeds and saved crashers of fuzz_ansi,
// replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_ansi_one_input
#include "fuzz/fuzz_ansi.cpp"
#undef LLVMFuzzerTestOneInput

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, AnsiSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_ansi", fuzz_ansi_one_input), 0u);
}
