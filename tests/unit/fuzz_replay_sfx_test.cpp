// fuzz_replay_sfx_test.cpp - the seeds and saved crashers of fuzz_sfx,
// replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_sfx_one_input
#define LLVMFuzzerCustomMutator fuzz_sfx_mutator
#define LLVMFuzzerCustomCrossOver fuzz_sfx_cross_over
#include "fuzz/fuzz_sfx.cpp"
#undef LLVMFuzzerTestOneInput
#undef LLVMFuzzerCustomMutator
#undef LLVMFuzzerCustomCrossOver

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, SfxSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_sfx", fuzz_sfx_one_input), 0u);
}
