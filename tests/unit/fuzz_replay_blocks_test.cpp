// fuzz_replay_blocks_test.cpp - the seeds and saved crashers of fuzz_blocks,
// replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_blocks_one_input
#define LLVMFuzzerCustomMutator fuzz_blocks_mutator
#define LLVMFuzzerCustomCrossOver fuzz_blocks_cross_over
#include "fuzz/fuzz_blocks.cpp"
#undef LLVMFuzzerTestOneInput
#undef LLVMFuzzerCustomMutator
#undef LLVMFuzzerCustomCrossOver

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, BlocksSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_blocks", fuzz_blocks_one_input), 0u);
}
