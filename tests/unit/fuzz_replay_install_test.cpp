// fuzz_replay_install_test.cpp - the seeds and saved crashers of fuzz_install,
// replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_install_one_input
#define LLVMFuzzerCustomMutator fuzz_install_mutator
#define LLVMFuzzerCustomCrossOver fuzz_install_cross_over
#include "fuzz/fuzz_install.cpp"
#undef LLVMFuzzerTestOneInput
#undef LLVMFuzzerCustomMutator
#undef LLVMFuzzerCustomCrossOver

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, InstallSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_install", fuzz_install_one_input), 0u);
}
