// fuzz_replay_update_test.cpp - the seeds and saved crashers of fuzz_update,
// replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_update_one_input
#define LLVMFuzzerCustomMutator fuzz_update_mutator
#define LLVMFuzzerCustomCrossOver fuzz_update_cross_over
#include "fuzz/fuzz_update.cpp"
#undef LLVMFuzzerTestOneInput
#undef LLVMFuzzerCustomMutator
#undef LLVMFuzzerCustomCrossOver

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, UpdateSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_update", fuzz_update_one_input), 0u);
}
