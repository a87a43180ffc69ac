// converter_steps_test.cpp - the results that steps of a conversion hand up
// to the program: removing a temporary tree deletes only inside folders
// named "$TMP$_...", and a path outside them stops everything with
// unsafe_removal, reported, with nothing more deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "converter/convert.h"
#include "converter/converter.h"
#include "tests/support/files.h"

namespace {

using testing_support::file_exists;
using testing_support::make_dirs;
using testing_support::read_file;
using testing_support::write_file;
using zokconv::StepResult;

// Works inside a fresh folder, as a conversion does, with the log in it.
class TempTreeRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path);
        run.log_file_name = dir / "zokconv.LOG";
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    testing_support::TempDir dir;
    std::filesystem::path previous;
    zokconv::Run run;
};

TEST_F(TempTreeRemoval, ATemporaryTreeGoesWholeAndLinksAreNotFollowed) {
    make_dirs("$TMP$_AAAAAA/sub/deeper");
    write_file("$TMP$_AAAAAA/a.txt", "a");
    write_file("$TMP$_AAAAAA/sub/deeper/b.txt", "b");
    write_file("outside.txt", "keep");
    std::filesystem::create_symlink("../outside.txt", "$TMP$_AAAAAA/sub/link");

    EXPECT_EQ(zokconv::remove_temp_tree(run, "$TMP$_AAAAAA"), StepResult::done);
    EXPECT_FALSE(file_exists("$TMP$_AAAAAA"));
    EXPECT_EQ(read_file("outside.txt"), "keep");
    EXPECT_FALSE(file_exists(run.log_file_name));  // nothing to report
    // A tree that is not there is nothing to do.
    EXPECT_EQ(zokconv::remove_temp_tree(run, "$TMP$_AAAAAA"), StepResult::done);
}

TEST_F(TempTreeRemoval, APathOutsideTheTemporaryFoldersIsRefusedAndStopsTheRemoval) {
    struct Case {
        const char* what;
        const char* tree;     // handed to remove_temp_tree
        const char* refused;  // the path reported
        const char* kept;     // still there afterwards
    } cases[] = {
        {"a folder", "other", "other/a.txt", "other/a.txt"},
        {"a file", "plain.txt", "plain.txt", "plain.txt"},
    };
    make_dirs("other");
    write_file("other/a.txt", "a");
    write_file("plain.txt", "p");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(run.log_file_name, "");
        testing::internal::CaptureStdout();
        StepResult result = zokconv::remove_temp_tree(run, c.tree);
        std::string shown = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, StepResult::unsafe_removal);
        EXPECT_TRUE(file_exists(c.kept));
        // One report, then nothing more is tried.
        EXPECT_EQ(shown, std::string("\nCannot delete ") + c.refused);
        std::string log = read_file(run.log_file_name);
        size_t at = log.find(" - Cannot delete ");
        EXPECT_EQ(log.substr(at == std::string::npos ? 0 : at),
                  std::string(" - Cannot delete ") + c.refused + "\n");
    }
}

} // namespace
