// fuzz_replay_convert_test.cpp - the seeds and saved crashers of fuzz_convert,
// replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_convert_one_input
#include "fuzz/fuzz_convert.cpp"
#undef LLVMFuzzerTestOneInput

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, ConvertSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_convert", fuzz_convert_one_input), 0u);
}
