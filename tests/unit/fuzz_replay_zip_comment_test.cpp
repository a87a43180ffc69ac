// fuzz_replay_zip_comment_test.cpp - the seeds and saved crashers of
// fuzz_zip_comment, replayed as an ordinary test.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput fuzz_zip_comment_one_input
#include "fuzz/fuzz_zip_comment.cpp"
#undef LLVMFuzzerTestOneInput

#include "tests/unit/fuzz_replay.h"

TEST(FuzzReplay, ZipCommentSeedsAndCrashersPass) {
    EXPECT_GT(fuzz_replay::replay_fuzz_inputs("fuzz_zip_comment", fuzz_zip_comment_one_input), 0u);
}
