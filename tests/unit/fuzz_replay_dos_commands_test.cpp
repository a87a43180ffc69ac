// fuzz_replay_dos_commands_test.cpp - the seeds and saved crashers of fuzz_dos_commands,
// replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_dos_commands_one_input
#include "fuzz/fuzz_dos_commands.cpp"
#undef LLVMFuzzerTestOneInput

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, DosCommandsSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_dos_commands", fuzz_dos_commands_one_input), 0u);
}
