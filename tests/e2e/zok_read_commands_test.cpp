// zok_read_commands_test.cpp - zok cw, t, l and x, and the wildcards, -r and
// default extension of zok a, the way the converter uses them (no shell in
// between, masks passed as they are).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/zok_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;
using zok_test::run_zok;

bool is_mask(const std::string& word) {
    return word.find_first_of("*?") != std::string::npos;
}

// Collects every path under root, relative to it, and marks folders with a trailing slash, so an
// empty folder shows up and cannot pass for a file. A root that does not exist makes the iterator
// throw.
std::vector<std::string> names_below(const std::string& root) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        out.push_back(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
    // The iterator promises no order. Sorting by bytes puts capitals first, so expected lists have
    // to read README before a.txt and sub/B.TXT before sub/c.dat.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ZokRead, WildcardsRecurseAndRoundTrip) {
    TempDir dir;
    std::string in = dir / "in";
    // sub/empty stays without files, so it can only come back if the archive records the folder
    // itself.
    fs::create_directories(in + "/sub/empty");
    write_file(in + "/a.txt", std::string(5000, 'a'));
    write_file(in + "/README", "plain");
    write_file(in + "/sub/B.TXT", "b");
    write_file(in + "/sub/c.dat", "c");

    // "*.*" matches names without a dot too; *.txt matches B.TXT ignoring case.
    ASSERT_EQ(run_zok({"a", "-r", dir / "all", "*.*"}, in).exit_code, 0);
    // The command named the archive "all"; the extension is added in capitals, which matters on a
    // file system that tells letter case apart.
    ASSERT_TRUE(fs::exists(dir / "all.ZOK")); // the default extension
    ASSERT_EQ(run_zok({"a", "-r", dir / "txt.zok", "*.txt"}, in).exit_code, 0);
    // Without -r the mask stays in the top folder: README and a.txt go in, and nothing of sub
    // does.
    ASSERT_EQ(run_zok({"a", dir / "top.zok", "*.*"}, in).exit_code, 0);
    // A mask that matches no file fails the run and must not leave an empty archive behind.
    RunResult none = run_zok({"a", dir / "none.zok", "*.xyz"}, in);
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_FALSE(fs::exists(dir / "none.zok"));

    // The names are written the way names_below returns them, sorted and with a slash after
    // folders. txt.zok brings sub/ back because B.TXT lies in it, but not sub/empty/, where
    // nothing matched.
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
        // Each archive gets a folder of its own, so files of one cannot hide what another lacks.
        // out-top.zok is used again after the loop.
        std::string out = dir / (std::string("out-") + c.archive);
        RunResult t = run_zok({"t", dir / c.archive, "*.*"}, dir.path);
        EXPECT_EQ(t.exit_code, 0) << t.out << t.err;
        RunResult x = run_zok({"x", dir / c.archive, out}, dir.path);
        // This has to stop the test on failure, because names_below would throw on an output
        // folder that was never made.
        ASSERT_EQ(x.exit_code, 0) << x.out << x.err;
        EXPECT_EQ(names_below(out), c.names);
        for (const std::string& n : c.names) {
            // Folders have no contents to compare; their presence was already checked by the list
            // of names.
            if (n.back() == '/') continue;
            EXPECT_EQ(read_file(out + "/" + n), read_file(in + "/" + n)) << n;
        }
    }
    // The archive named without its extension is found; x never overwrites.
    RunResult again = run_zok({"x", "top", "out-top.zok"}, dir.path);
    // The loop has already filled out-top.zok with README and a.txt. With neither -o nor a
    // terminal to ask on, both are kept, and that counts as a failure.
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(again.out.find("exists"), std::string::npos);
    // The command letter works in capitals too, and "all" has to lead to all.ZOK.
    RunResult list = run_zok({"L", "all"}, dir.path);
    EXPECT_EQ(list.exit_code, 0);
    EXPECT_NE(list.out.find("sub/c.dat"), std::string::npos);
}

TEST(ZokRead, CommentWriteAndCorruptionAreReported) {
    TempDir dir;
    write_file(dir / "f.txt", std::string(4000, 'q') + "end");
    // The comment has a CR LF inside and no line end at its close, so the comparison with c1 shows
    // any change cw might make to the bytes.
    write_file(dir / "note", "the comment\r\nline 2");
    ASSERT_EQ(run_zok({"a", "-z", "note", "with.zok", "f.txt"}, dir.path).exit_code, 0);
    // -m0 stores the file unpacked, so the damage test below covers both a packed and a stored
    // entry.
    ASSERT_EQ(run_zok({"a", "-m0", "plain.zok", "f.txt"}, dir.path).exit_code, 0);

    EXPECT_EQ(run_zok({"CW", "-C-", "with.zok", "c1"}, dir.path).exit_code, 0);
    EXPECT_EQ(read_file(dir / "c1"), "the comment\r\nline 2");
    // The old text is there to show that cw empties an existing file when the archive has no
    // comment, rather than leaving it as it was.
    write_file(dir / "c2", "old text");
    EXPECT_EQ(run_zok({"cw", "plain.zok", "c2"}, dir.path).exit_code, 0);
    EXPECT_EQ(read_file(dir / "c2"), ""); // no comment: an empty file
    RunResult missing = run_zok({"cw", "-c-", "nothing.zok", "c3"}, dir.path);
    EXPECT_NE(missing.exit_code, 0);
    EXPECT_NE(missing.err.find("nothing.zok"), std::string::npos);
    // cw needs a place to write to; with the archive alone it must fail.
    EXPECT_NE(run_zok({"cw", "plain.zok"}, dir.path).exit_code, 0);

    // One flipped byte in the data of each archive: t and x notice it, and
    // x leaves no damaged file behind.
    for (const char* name : {"with.zok", "plain.zok"}) {
        SCOPED_TRACE(name);
        std::string bytes = read_file(dir / name);
        // XOR with 0x40 flips one bit, so the byte is sure to differ whatever it was, and the
        // length of the archive stays the same.
        bytes[bytes.size() - 2] ^= 0x40;
        write_file(dir / "bad.zok", bytes);
        RunResult t = run_zok({"t", "bad.zok"}, dir.path);
        EXPECT_EQ(t.exit_code, 1);
        EXPECT_NE(t.out.find("CRC FAILED"), std::string::npos) << t.out;
        // Clears what the pass before may have left, so the check for o/f.txt speaks of this
        // archive only.
        fs::remove_all(dir / "o");
        EXPECT_EQ(run_zok({"x", "bad.zok", "o"}, dir.path).exit_code, 1);
        EXPECT_FALSE(fs::exists(dir / "o/f.txt"));
    }
    // A file with no archive in it gives the same exit code 1 as a damaged one.
    write_file(dir / "junk.zok", "not an archive at all");
    EXPECT_EQ(run_zok({"t", "junk.zok"}, dir.path).exit_code, 1);
}

TEST(ZokRead, ExactNamesPickEntriesAndDirectoriesAndAMissingNameFails) {
    TempDir dir;
    std::string in = dir / "in";
    fs::create_directories(in + "/docs/sub");
    write_file(in + "/docs/README.TXT", "readme");
    write_file(in + "/docs/sub/deep.txt", "deep");
    write_file(in + "/setup.cfg", "cfg");
    write_file(in + "/other.txt", "other");
    // A folder given by name is packed with all that lies below it, without -r: the second case
    // gets docs/sub/deep.txt back out.
    ASSERT_EQ(run_zok({"a", dir / "a.zok", "docs", "setup.cfg", "other.txt"}, in).exit_code, 0);

    // "docs/sub" brings its whole contents and the folder above it, but not its neighbour
    // docs/README.TXT. The last case finds that file through a backslash and other letter case.
    struct Case {
        std::vector<std::string> words;  // after ARCHIVE DIR
        std::vector<std::string> names;  // what is extracted
    } cases[] = {
        {{"setup.cfg"}, {"setup.cfg"}},
        {{"docs/sub", "*.cfg"}, {"docs/", "docs/sub/", "docs/sub/deep.txt", "setup.cfg"}},
        {{"DOCS\\readme.txt"}, {"docs/", "docs/README.TXT"}},
    };
    // Numbers the output folders out1, out2 and out3, because leftovers of an earlier case would
    // turn up in names_below.
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        std::string out = dir / ("out" + std::to_string(++run));
        std::vector<std::string> args = {"x", "a.zok", out};
        args.insert(args.end(), c.words.begin(), c.words.end());
        RunResult x = run_zok(args, dir.path);
        EXPECT_EQ(x.exit_code, 0) << x.out << x.err;
        EXPECT_EQ(names_below(out), c.names);
        RunResult t = run_zok({"t", "a.zok", c.words[0]}, dir.path);
        EXPECT_EQ(t.exit_code, 0) << t.out << t.err;
    }

    // A name that is not there, or a mask that finds nothing, fails the run
    // after the others are done, in every command that selects.
    RunResult t = run_zok({"t", "a.zok", "other.txt", "missing.txt", "*.none"}, dir.path);
    EXPECT_EQ(t.exit_code, 1);
    EXPECT_NE(t.out.find("other.txt"), std::string::npos) << t.out;
    // One line for each word that found nothing, in the order given, while other.txt is still
    // tested and reported on standard output.
    EXPECT_EQ(t.err, "zok: missing.txt: not in the archive\nzok: *.none: matches no entry\n");
    // x carries its output folder already, so the word added in the inner loop is a selection in
    // all four commands.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"x", "a.zok", dir / "out-m"}, {"t", "a.zok"}, {"l", "a.zok"},
          {"d", "a.zok"}}) {
        SCOPED_TRACE(args[0]);
        for (const char* word : {"missing.txt", "*.none", "docs/*.none"}) {
            // A fresh copy each time; otherwise the words would pile up from one pass to the next.
            std::vector<std::string> with = args;
            with.push_back(word);
            const std::string before = read_file(dir / "a.zok");
            RunResult r = run_zok(with, dir.path);
            EXPECT_EQ(r.exit_code, 1) << word;
            EXPECT_NE(r.err.find(std::string("zok: ") + word +
                                 (is_mask(word) ? ": matches no entry\n"
                                                               : ": not in the archive\n")),
                      std::string::npos)
                << r.err;
            // Matters most for d: with nothing to delete, the archive must stay the same byte for
            // byte. Comparing inside EXPECT_TRUE keeps the binary contents out of a failure
            // message.
            EXPECT_TRUE(read_file(dir / "a.zok") == before);
        }
    }
}

// A mask with a folder part picks the entries in that folder (letter case
// ignored) and below it whose last part it matches, in x, t, l and d alike.
TEST(ZokRead, AMaskWithAFolderPartSelectsByPath) {
    TempDir dir;
    std::string in = dir / "in";
    fs::create_directories(in + "/d/sub/deep");
    // e/sub has the same last folder name as d/sub, so a mask that looked only at "sub" would
    // wrongly take e.txt as well.
    fs::create_directories(in + "/e/sub");
    write_file(in + "/d/a.txt", "a");
    write_file(in + "/d/sub/b.txt", "b");
    write_file(in + "/d/sub/c.bin", "c");
    write_file(in + "/d/sub/deep/D.TXT", "d");
    write_file(in + "/e/sub/e.txt", "e");
    ASSERT_EQ(run_zok({"a", dir / "a.zok", "d", "e"}, in).exit_code, 0);

    const std::string mask = "D/Sub/*.txt";
    RunResult x = run_zok({"x", "a.zok", "out", mask}, dir.path);
    EXPECT_EQ(x.exit_code, 0) << x.out << x.err;
    // d/a.txt lies above the folder, c.bin has another extension and e.txt another parent. The
    // folders listed are just those leading to the two files picked.
    EXPECT_EQ(names_below(dir / "out"),
              std::vector<std::string>({"d/", "d/sub/", "d/sub/b.txt", "d/sub/deep/",
                                        "d/sub/deep/D.TXT"}));
    RunResult t = run_zok({"t", "a.zok", mask}, dir.path);
    EXPECT_EQ(t.exit_code, 0) << t.err;
    // The space after the name is part of the search: it shows that the entry's name ends there.
    EXPECT_NE(t.out.find("d/sub/b.txt "), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("d/sub/deep/D.TXT "), std::string::npos) << t.out;
    // Only the two files count; d/sub/deep lies below the folder too, but does not match *.txt.
    EXPECT_NE(t.out.find("2 entries OK"), std::string::npos) << t.out;
    RunResult l = run_zok({"l", "a.zok", mask}, dir.path);
    EXPECT_EQ(l.exit_code, 0) << l.err;
    EXPECT_NE(l.out.find("2 files"), std::string::npos) << l.out;
    EXPECT_EQ(l.out.find("e/sub/e.txt"), std::string::npos) << l.out;
    // Deleting comes last, since the commands before it need both entries. What remains is enough
    // for the loop below, which expects a refusal.
    RunResult d = run_zok({"d", "a.zok", mask}, dir.path);
    EXPECT_EQ(d.exit_code, 0) << d.err;
    EXPECT_EQ(d.out, "deleted d/sub/b.txt\ndeleted d/sub/deep/D.TXT\n");

    // Wildcards in a folder part are a wrong command line.
    for (const char* command : {"x", "t", "l", "d"}) {
        RunResult r = run_zok({command, "a.zok", "*/sub/*.txt"}, dir.path);
        // Exit code 2 sets a wrong command line apart from 1, a selection that found nothing. x is
        // given no output folder here and must answer with the same message.
        EXPECT_EQ(r.exit_code, 2) << command;
        EXPECT_NE(r.err.find("*/sub/*.txt: wildcards stand in the last part of a mask only"),
                  std::string::npos)
            << r.err;
    }
}

// Entries that differ only in letter case: each is picked by its own
// spelling; case is ignored only where no entry is spelt as given.
TEST(ZokRead, ANamePicksTheEntryOfItsLetterCase) {
    TempDir dir;
    fs::create_directories(dir / "cs");
    // This name and the next must become two files, so the test needs a file system that tells
    // letter case apart.
    write_file(dir / "cs/README.TXT", "upper");
    write_file(dir / "cs/readme.txt", "lower");
    write_file(dir / "cs/Other.txt", "other");
    ASSERT_EQ(run_zok({"a", "a.zok", "cs"}, dir.path).exit_code, 0);

    // The first name has an entry spelt exactly so and takes that one alone. CS/OTHER.TXT has
    // none, so letter case is ignored and cs/Other.txt is found.
    RunResult x = run_zok({"x", "a.zok", "out", "cs/readme.txt", "CS/OTHER.TXT"}, dir.path);
    EXPECT_EQ(x.exit_code, 0) << x.out << x.err;
    EXPECT_EQ(names_below(dir / "out"), std::vector<std::string>({"cs/", "cs/Other.txt", "cs/readme.txt"}));
    RunResult t = run_zok({"t", "a.zok", "cs/README.TXT"}, dir.path);
    EXPECT_EQ(t.exit_code, 0);
    // Names are padded to 60 columns: 13 characters and 47 spaces, then the result.
    EXPECT_EQ(t.out, "cs/README.TXT" + std::string(47, ' ') + " OK\n1 entry OK\n");
    RunResult l = run_zok({"l", "a.zok", "cs/readme.txt"}, dir.path);
    EXPECT_EQ(l.exit_code, 0);
    EXPECT_NE(l.out.find("1 file"), std::string::npos) << l.out;
    // Spelt as neither, the name reads both; deleting takes neither.
    RunResult both = run_zok({"t", "a.zok", "cs/Readme.Txt"}, dir.path);
    EXPECT_NE(both.out.find("2 entries OK"), std::string::npos) << both.out;
    const std::string before = read_file(dir / "a.zok");
    RunResult d = run_zok({"d", "a.zok", "cs/Readme.Txt"}, dir.path);
    EXPECT_EQ(d.exit_code, 1);
    EXPECT_NE(d.err.find("cs/Readme.Txt: entries that differ only in letter case have this name"),
              std::string::npos)
        << d.err;
    EXPECT_TRUE(read_file(dir / "a.zok") == before);
    d = run_zok({"d", "a.zok", "cs/readme.txt"}, dir.path);
    EXPECT_EQ(d.exit_code, 0) << d.err;
    EXPECT_EQ(d.out, "deleted cs/readme.txt\n");
    RunResult rest = run_zok({"t", "a.zok"}, dir.path);
    EXPECT_NE(rest.out.find("cs/README.TXT "), std::string::npos) << rest.out;
    // Four entries went in, the folder cs among them, and one was deleted.
    EXPECT_NE(rest.out.find("3 entries OK"), std::string::npos) << rest.out;
}

// -q: nothing on success; what failed, and the count of failures, still.
TEST(ZokRead, QuietShowsOnlyWhatFailed) {
    TempDir dir;
    fs::create_directories(dir / "in");
    write_file(dir / "in/good.txt", "good");
    write_file(dir / "in/bad.txt", "bad!");
    // -m0 keeps the text "bad!" readable inside the archive so it can be found and changed below;
    // -av adds the record that notices the change.
    ASSERT_EQ(run_zok({"a", "-m0", "-av", "Maker", "a.zok", "in"}, dir.path).exit_code, 0);
    // The order counts: the first x fills out, so the one with -n finds every file there already
    // and must keep them without a word.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"t", "-q", "a.zok"}, {"x", "-q", "a.zok", "out"},
          {"x", "-q", "-n", "a.zok", "out"}}) {
        RunResult r = run_zok(args, dir.path);
        EXPECT_EQ(r.exit_code, 0) << args[0] << r.out;
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err, "") << args[0];
    }
    // The data of in/bad.txt is the first of the archive.
    std::string bytes = read_file(dir / "a.zok");
    // The exclamation mark makes the search hit the file's data and not its name, in/bad.txt.
    const size_t at = bytes.find("bad!");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'B';
    write_file(dir / "a.zok", bytes);
    RunResult t = run_zok({"t", "-q", "a.zok"}, dir.path);
    EXPECT_EQ(t.exit_code, 1);
    EXPECT_EQ(t.out, "Authenticity: FAILED: the archive was changed after it was made\n"
                     "in/bad.txt" + std::string(50, ' ') + " CRC FAILED\n1 of 3 entries failed\n");
    RunResult x = run_zok({"x", "-q", "a.zok", "out2", "in/bad.txt", "missing"}, dir.path);
    EXPECT_EQ(x.exit_code, 1);
    // The count covers the entries selected, hence 1 of 1 and not of 3. The name that was not
    // found is left out of it and goes to standard error.
    EXPECT_EQ(x.out, "Authenticity: FAILED: the archive was changed after it was made\n"
                     "in/bad.txt" + std::string(50, ' ') + " CRC FAILED\n1 of 1 entries failed\n");
    EXPECT_EQ(x.err, "zok: missing: not in the archive\n");
}

// The result column stands where it stands for an ASCII name, whatever
// the name's characters take in UTF-8; the counts read as English.
TEST(ZokRead, EntryLinesLineUpAndCountsReadRight) {
    TempDir dir;
    fs::create_directories(dir / "in");
    const std::string accented = "in/\xc3\xa9t\xc3\xa9.txt";  // 10 characters in 12 bytes
    write_file(dir / accented, "summer");
    write_file(dir / "in/plain.txt", "plain");
    ASSERT_EQ(run_zok({"a", "a.zok", "in"}, dir.path).exit_code, 0);
    RunResult t = run_zok({"t", "a.zok"}, dir.path);
    // Each name fills 60 columns: 2 + 58, 12 + 48, and 10 + 50 for the accented one. Padding by
    // bytes would give that last name only 48 spaces and shift its result.
    EXPECT_EQ(t.out, "in" + std::string(58, ' ') + " OK\nin/plain.txt" + std::string(48, ' ') +
                         " OK\n" + accented + std::string(50, ' ') + " OK\n3 entries OK\n");
    ASSERT_EQ(run_zok({"x", "a.zok", "out"}, dir.path).exit_code, 0);
    RunResult kept = run_zok({"x", "-n", "a.zok", "out", "in/plain.txt"}, dir.path);
    EXPECT_EQ(kept.exit_code, 0);
    // A kept file is not an "entry OK", and with -n it is no failure either, so the exit code
    // stays 0.
    EXPECT_EQ(kept.out, "in/plain.txt: exists, kept\n0 entries OK, 1 existing file kept\n");
    kept = run_zok({"x", "-n", "a.zok", "out", "*.txt"}, dir.path);
    EXPECT_NE(kept.out.find("0 entries OK, 2 existing files kept\n"), std::string::npos) << kept.out;
}

} // namespace
