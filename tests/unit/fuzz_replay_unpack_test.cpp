// fuzz_replay_unpack_test.cpp - the seeds and saved crashers of fuzz_unpack,
// replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_unpack_one_input
#include "fuzz/fuzz_unpack.cpp"
#undef LLVMFuzzerTestOneInput

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, UnpackSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_unpack", fuzz_unpack_one_input), 0u);
}
