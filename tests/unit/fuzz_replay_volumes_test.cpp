// fuzz_replay_volumes_test.cpp - the seeds and saved crashers of fuzz_volumes,
// replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_volumes_one_input
#include "fuzz/fuzz_volumes.cpp"
#undef LLVMFuzzerTestOneInput

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, VolumesSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_volumes", fuzz_volumes_one_input), 0u);
}
