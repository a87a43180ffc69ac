// dos_commands_test.cpp - the built-in DEL, COPY and REN on a real folder:
// wildcards and letter case as DOS had them, and links below the current
// folder never followed, whatever command goes through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_commands.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

// A folder made the current one for the test, as the converter's
// temporary folder is while these commands run.
class DosCommands : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    std::string work, outside;
    fs::path saved;

    void SetUp() override {
        work = dir / "work";
        outside = dir / "outside";
        fs::create_directories(work);
        fs::create_directories(outside);
        saved = fs::current_path();
        fs::current_path(work);
    }
    void TearDown() override { fs::current_path(saved); }

    std::vector<std::string> names(const std::string& folder) {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(DosCommands, WildcardsAndLetterCase) {
    using V = std::vector<std::string>;
    fs::create_directories(work + "/Sub/keep.bak");
    write_file(work + "/Sub/a.BAK", "a");
    write_file(work + "/Sub/b.bak", "b");
    write_file(work + "/Sub/c.txt", "c");
    EXPECT_EQ(platform::run_dos_command("DEL sub/*.bak"), 0);
    EXPECT_EQ(names(work + "/Sub"), (V{"c.txt", "keep.bak"})); // folders are kept
    EXPECT_EQ(platform::run_dos_command("del SUB/nothing.*"), 1);

    EXPECT_EQ(platform::run_dos_command("COPY sub/C.TXT"), 0);
    EXPECT_EQ(read_file(work + "/c.txt"), "c");
    EXPECT_EQ(platform::run_dos_command("copy sub/*.txt sub/*.old"), 0);
    EXPECT_EQ(read_file(work + "/Sub/c.old"), "c");
    EXPECT_EQ(platform::run_dos_command("COPY c.txt sub"), 0); // replaces Sub/c.txt
    EXPECT_EQ(platform::run_dos_command("COPY sub/c.txt sub/c.txt"), 1); // onto itself
    EXPECT_EQ(read_file(work + "/Sub/c.txt"), "c");

    EXPECT_EQ(platform::run_dos_command("REN sub/*.OLD *.new"), 0);
    EXPECT_EQ(names(work + "/Sub"), (V{"c.new", "c.txt", "keep.bak"}));
    EXPECT_EQ(platform::run_dos_command("REN sub/c.new c.txt"), 1); // never over a file
    EXPECT_EQ(platform::run_dos_command("MOVE a b"), -1);
}

// A link that came out of an archive, to a folder or a file elsewhere, is
// never a way out: what lies outside stays as it was.
TEST_F(DosCommands, LinksBelowTheCurrentFolderAreNeverFollowed) {
    write_file(outside + "/x.bak", "outside");
    write_file(outside + "/secret.txt", "secret");
    fs::create_directory_symlink(outside, work + "/OLD");
    fs::create_directories(work + "/real");
    fs::create_directory_symlink("../OLD", work + "/real/up");
    fs::create_symlink(outside + "/secret.txt", work + "/leak.txt");
    write_file(work + "/mine.txt", "mine");
    const std::vector<std::string> outside_before = names(outside);

    struct Case {
        const char* command;
        int result;
    } cases[] = {
        {"DEL OLD/*.BAK", 1},         {"DEL old/x.bak", 1},           {"DEL real/up/*.*", 1},
        {"REN OLD/*.BAK *.GONE", 1},  {"COPY OLD/secret.txt", 1},     {"COPY mine.txt OLD/", 1},
        {"COPY mine.txt real/up/x.bak", 1}, {"COPY mine.txt OLD", 0},
        {"COPY *.txt real", 1},       // mine.txt copied, the link leak.txt refused
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::run_dos_command(c.command), c.result) << c.command;
        EXPECT_EQ(names(outside), outside_before) << c.command;
        EXPECT_EQ(read_file(outside + "/x.bak"), "outside") << c.command;
        EXPECT_EQ(read_file(outside + "/secret.txt"), "secret") << c.command;
    }
    // "COPY mine.txt OLD" replaced the link OLD by a file, as DOS would have
    // copied onto a file of that name.
    EXPECT_FALSE(fs::is_symlink(work + "/OLD"));
    EXPECT_EQ(read_file(work + "/OLD"), "mine");
    EXPECT_EQ(names(work + "/real"), (std::vector<std::string>{"mine.txt", "up"}));

    // A link as the last name is an entry: deleted itself, never its target.
    EXPECT_EQ(platform::run_dos_command("DEL leak.txt"), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(work + "/leak.txt")));
    EXPECT_EQ(read_file(outside + "/secret.txt"), "secret");

    // An absolute path (the configuration's own) is taken as the system
    // resolves it.
    fs::create_directory_symlink(outside, dir / "configured");
    EXPECT_EQ(platform::run_dos_command("COPY " + dir.path + "/configured/secret.txt"), 0);
    EXPECT_EQ(read_file(work + "/secret.txt"), "secret");
}

TEST_F(DosCommands, APipeInTheWayIsNoSource) {
    ASSERT_TRUE(testing_support::make_fifo(work + "/pipe.txt"));
    write_file(work + "/a.txt", "a");
    fs::create_directories(work + "/to");
    EXPECT_EQ(platform::run_dos_command("COPY *.txt to"), 1); // returns, never blocks
    EXPECT_EQ(read_file(work + "/to/a.txt"), "a");
    EXPECT_FALSE(fs::exists(work + "/to/pipe.txt"));
}

} // namespace
