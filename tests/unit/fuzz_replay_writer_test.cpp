// fuzz_replay_writer_test.cpp - the seeds and saved crashers of fuzz_writer,
// replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_writer_one_input
#include "fuzz/fuzz_writer.cpp"
#undef LLVMFuzzerTestOneInput

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, WriterSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_writer", fuzz_writer_one_input), 0u);
}
