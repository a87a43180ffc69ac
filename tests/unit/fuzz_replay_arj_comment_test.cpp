// fuzz_replay_arj_comment_test.cpp - the seeds and saved crashers of
// fuzz_arj_comment, replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_arj_comment_one_input
#include "fuzz/fuzz_arj_comment.cpp"
#undef LLVMFuzzerTestOneInput

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, ArjCommentSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_arj_comment", fuzz_arj_comment_one_input), 0u);
}
