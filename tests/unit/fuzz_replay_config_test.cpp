// fuzz_replay_config_test.cpp - the seeds and saved crashers of fuzz_config,
// replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_config_one_input
#include "fuzz/fuzz_config.cpp"
#undef LLVMFuzzerTestOneInput

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, ConfigSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_config", fuzz_config_one_input), 0u);
}
