// zok_read_commands_test.cpp - zok cw, t, l and x, and the wildcards, -r and
// default extension of zok a, the way the converter uses them (no shell in
// between, masks passed as they are).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

// Relative names and masks in args are resolved by zok against cwd, so the tests choose the folder
// with each call. The 30-second limit is handed to run_program together with it.
RunResult zok(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> argv{ZOK_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    testing_support::RunOptions options;
    options.cwd = cwd;
    options.timeout_seconds = 30;
    return testing_support::run_program(argv, options);
}

// Gives paths relative to root, directories with a trailing slash, so one list compares both the
// names and their kind. The directory iterator throws if root does not exist, so an extraction has
// to have made it first.
std::vector<std::string> names_below(const std::string& root) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        out.push_back(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
    // The iterator promises no order. Sorting goes by byte, which is why README stands before
    // a.txt and "sub/" before "sub/B.TXT" in the expected lists.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ZokRead, WildcardsRecurseAndRoundTrip) {
    TempDir dir;
    std::string in = dir / "in";
    fs::create_directories(in + "/sub/empty");
    write_file(in + "/a.txt", std::string(5000, 'a'));
    write_file(in + "/README", "plain");
    write_file(in + "/sub/B.TXT", "b");
    write_file(in + "/sub/c.dat", "c");

    // "*.*" matches names without a dot too; *.txt matches B.TXT ignoring case.
    ASSERT_EQ(zok({"a", "-r", dir / "all", "*.*"}, in).exit_code, 0);
    ASSERT_TRUE(fs::exists(dir / "all.ZOK")); // the default extension
    ASSERT_EQ(zok({"a", "-r", dir / "txt.zok", "*.txt"}, in).exit_code, 0);
    // Without -r the same mask stays in the top folder: README and a.txt go in, and sub is not
    // even stored as a directory.
    ASSERT_EQ(zok({"a", dir / "top.zok", "*.*"}, in).exit_code, 0);
    // A mask that matches nothing while adding is an error, and no empty archive may be left on
    // the disk.
    RunResult none = zok({"a", dir / "none.zok", "*.xyz"}, in);
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_FALSE(fs::exists(dir / "none.zok"));

    // names must be in the sorted order of names_below. The txt.zok case lists "sub/" because the
    // folder of a matched file comes back too, while the empty folder and c.dat do not.
    struct Case {
        const char* archive;
        std::vector<std::string> names;
    } cases[] = {
        {"all.ZOK", {"README", "a.txt", "sub/", "sub/B.TXT", "sub/c.dat", "sub/empty/"}},
        {"txt.zok", {"a.txt", "sub/", "sub/B.TXT"}},
        {"top.zok", {"README", "a.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        // Each archive gets its own output folder. The one for top.zok, "out-top.zok", stays
        // filled and is used again after the loop.
        std::string out = dir / (std::string("out-") + c.archive);
        RunResult t = zok({"t", dir / c.archive, "*.*"}, dir.path);
        EXPECT_EQ(t.exit_code, 0) << t.out << t.err;
        RunResult x = zok({"x", dir / c.archive, out}, dir.path);
        ASSERT_EQ(x.exit_code, 0) << x.out << x.err;
        EXPECT_EQ(names_below(out), c.names);
        for (const std::string& n : c.names) {
            // Directories have no content to read; their presence was already checked by the list
            // of names.
            if (n.back() == '/') continue;
            EXPECT_EQ(read_file(out + "/" + n), read_file(in + "/" + n)) << n;
        }
    }
    // The archive named without its extension is found; x never overwrites.
    RunResult again = zok({"x", "top", "out-top.zok"}, dir.path);
    // "top" has to resolve to top.zok, and its files already lie in out-top.zok from the loop, so
    // the run has to refuse them and fail.
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(again.out.find("exists"), std::string::npos);
    // The capital L and the bare name "all" check two things at once: command letters ignore case,
    // and all.ZOK is found by its upper-case extension.
    RunResult list = zok({"L", "all"}, dir.path);
    EXPECT_EQ(list.exit_code, 0);
    EXPECT_NE(list.out.find("sub/c.dat"), std::string::npos);
}

TEST(ZokRead, CommentWriteAndCorruptionAreReported) {
    TempDir dir;
    write_file(dir / "f.txt", std::string(4000, 'q') + "end");
    write_file(dir / "note", "the comment\r\nline 2");
    ASSERT_EQ(zok({"a", "-z", "note", "with.zok", "f.txt"}, dir.path).exit_code, 0);
    // -m0 stores the data as it is, so the corruption loop below covers a stored entry as well as
    // a packed one.
    ASSERT_EQ(zok({"a", "-m0", "plain.zok", "f.txt"}, dir.path).exit_code, 0);

    EXPECT_EQ(zok({"CW", "-C-", "with.zok", "c1"}, dir.path).exit_code, 0);
    EXPECT_EQ(read_file(dir / "c1"), "the comment\r\nline 2");
    // The old text proves that cw replaces the file even when there is no comment to write; a file
    // left alone would still hold it.
    write_file(dir / "c2", "old text");
    EXPECT_EQ(zok({"cw", "plain.zok", "c2"}, dir.path).exit_code, 0);
    EXPECT_EQ(read_file(dir / "c2"), ""); // no comment: an empty file
    RunResult missing = zok({"cw", "-c-", "nothing.zok", "c3"}, dir.path);
    EXPECT_NE(missing.exit_code, 0);
    EXPECT_NE(missing.err.find("nothing.zok"), std::string::npos);
    // cw needs the name of the output file as well as the archive.
    EXPECT_NE(zok({"cw", "plain.zok"}, dir.path).exit_code, 0);

    // One flipped byte in the data of each archive: t and x notice it, and
    // x leaves no damaged file behind.
    for (const char* name : {"with.zok", "plain.zok"}) {
        SCOPED_TRACE(name);
        std::string bytes = read_file(dir / name);
        // Flipping one bit keeps the length of the archive. The second byte from the end is data
        // only as long as nothing longer than one byte follows the last entry.
        bytes[bytes.size() - 2] ^= 0x40;
        write_file(dir / "bad.zok", bytes);
        RunResult t = zok({"t", "bad.zok"}, dir.path);
        EXPECT_EQ(t.exit_code, 1);
        EXPECT_NE(t.out.find("CRC FAILED"), std::string::npos) << t.out;
        // Clears what an earlier pass may have left, so the check for o/f.txt speaks of this run
        // alone.
        fs::remove_all(dir / "o");
        EXPECT_EQ(zok({"x", "bad.zok", "o"}, dir.path).exit_code, 1);
        EXPECT_FALSE(fs::exists(dir / "o/f.txt"));
    }
    write_file(dir / "junk.zok", "not an archive at all");
    EXPECT_EQ(zok({"t", "junk.zok"}, dir.path).exit_code, 1);
}

TEST(ZokRead, ExactNamesPickEntriesAndDirectoriesAndAMissingNameFails) {
    TempDir dir;
    std::string in = dir / "in";
    fs::create_directories(in + "/docs/sub");
    write_file(in + "/docs/README.TXT", "readme");
    write_file(in + "/docs/sub/deep.txt", "deep");
    write_file(in + "/setup.cfg", "cfg");
    write_file(in + "/other.txt", "other");
    ASSERT_EQ(zok({"a", dir / "a.zok", "docs", "setup.cfg", "other.txt"}, in).exit_code, 0);

    // The cases cover a plain name, a directory that brings all below it mixed with a mask, and a
    // name with a backslash and other case. Parent folders such as "docs/" appear in names because
    // extraction creates them.
    struct Case {
        std::vector<std::string> words;  // after ARCHIVE DIR
        std::vector<std::string> names;  // what is extracted
    } cases[] = {
        {{"setup.cfg"}, {"setup.cfg"}},
        {{"docs/sub", "*.cfg"}, {"docs/", "docs/sub/", "docs/sub/deep.txt", "setup.cfg"}},
        {{"DOCS\\readme.txt"}, {"docs/", "docs/README.TXT"}},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        // A new folder for each case (out1, out2, out3) keeps files of one case out of the names
        // of the next.
        std::string out = dir / ("out" + std::to_string(++run));
        std::vector<std::string> args = {"x", "a.zok", out};
        args.insert(args.end(), c.words.begin(), c.words.end());
        RunResult x = zok(args, dir.path);
        EXPECT_EQ(x.exit_code, 0) << x.out << x.err;
        EXPECT_EQ(names_below(out), c.names);
        RunResult t = zok({"t", "a.zok", c.words[0]}, dir.path);
        EXPECT_EQ(t.exit_code, 0) << t.out << t.err;
    }

    // A name that is not there fails the run after the others are done; a
    // mask that finds nothing does not.
    RunResult t = zok({"t", "a.zok", "other.txt", "missing.txt", "*.none"}, dir.path);
    EXPECT_EQ(t.exit_code, 1);
    EXPECT_NE(t.out.find("other.txt"), std::string::npos) << t.out;
    // The whole of standard error is compared, so the mask "*.none" is also shown to add no
    // message of its own.
    EXPECT_EQ(t.err, "zok: missing.txt: not in the archive\n");
    RunResult x = zok({"x", "a.zok", dir / "out-m", "missing.txt"}, dir.path);
    EXPECT_EQ(x.exit_code, 1);
    EXPECT_EQ(x.err, "zok: missing.txt: not in the archive\n");
    RunResult l = zok({"l", "a.zok", "missing.txt"}, dir.path);
    EXPECT_EQ(l.exit_code, 1);
    // With the missing name gone from the arguments, the empty mask alone leaves the exit code at
    // 0, unlike in zok a.
    EXPECT_EQ(zok({"t", "a.zok", "*.none"}, dir.path).exit_code, 0);
}

} // namespace
