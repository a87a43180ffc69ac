// fuzz_replay_comment_text_test.cpp - the seeds and saved crashers of
// fuzz_comment_text, replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_comment_text_one_input
#include "fuzz/fuzz_comment_text.cpp"
#undef LLVMFuzzerTestOneInput

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, CommentTextSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_comment_text", fuzz_comment_text_one_input), 0u);
}
