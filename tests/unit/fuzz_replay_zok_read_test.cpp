// fuzz_replay_zok_read_test.cpp - the seeds and saved crashers of fuzz_zok_read,
// replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_zok_read_one_input
#define LLVMFuzzerCustomMutator fuzz_zok_read_mutator
#define LLVMFuzzerCustomCrossOver fuzz_zok_read_cross_over
#include "fuzz/fuzz_zok_read.cpp"
#undef LLVMFuzzerTestOneInput
#undef LLVMFuzzerCustomMutator
#undef LLVMFuzzerCustomCrossOver

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, ZokReadSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_zok_read", fuzz_zok_read_one_input), 0u);
}
