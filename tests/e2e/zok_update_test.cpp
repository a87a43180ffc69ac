// zok_update_test.cpp - zok a on an archive that exists, and zok d: the
// entries that stay are copied byte for byte (never packed again), the
// stub, the comment and the file's permissions stay, and the kinds of
// archive that cannot be rewritten entry by entry are refused untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/e2e/zok_fixture.h"

using namespace zok_test;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// The blocks of an archive by name: header and data as they lie in the file.
std::map<std::string, std::string> blocks_of(const std::string& image, size_t archive_at) {
    std::map<std::string, std::string> blocks;
    for (const StoredEntry& e : entries_of(image, archive_at)) {
        uint8_t header[zok::file_header_size];
        zok::write_file_header(header, e.header);
        blocks[e.name] = std::string(reinterpret_cast<const char*>(header), sizeof header) + e.data;
    }
    return blocks;
}

std::vector<std::string> names_of(const std::string& image, size_t archive_at) {
    std::vector<std::string> names;
    for (const StoredEntry& e : entries_of(image, archive_at)) names.push_back(e.name);
    return names;
}

struct Tree {
    TempDir dir;
    std::string in = dir / "in";
    Tree() {
        testing_support::make_dirs(in + "/docs");
        write_file(in + "/docs/a.txt", texty(30000, 1));
        write_file(in + "/docs/b.txt", texty(20000, 2));
        write_file(in + "/keep.bin", texty(40000, 3));
        for (const char* f : {"/docs/a.txt", "/docs/b.txt", "/keep.bin", "/docs"})
            set_mtime(in + f, 1262347200);
        write_file(dir / "note", "the comment\r\n");
    }
};

TEST(ZokUpdate, AddingAndReplacingCopiesTheEntriesThatStay) {
    Tree t;
    // Packed with -m5, updated with -m1: an entry packed again would differ.
    ASSERT_EQ(run_zok({"a", "-m5", "-sfx", "-z", "../note", t.dir / "s.exe", "docs", "keep.bin"}, t.in)
                  .exit_code,
              0);
    const std::string before = read_file(t.dir / "s.exe");
    const size_t stub_size = read_file(ZOKSFX_PATH).size();
    std::map<std::string, std::string> old_blocks = blocks_of(before, stub_size);
    ASSERT_EQ(old_blocks.size(), 4u);
    ASSERT_TRUE(testing_support::set_file_mode(t.dir / "s.exe", 0700));

    write_file(t.in + "/docs/a.txt", texty(31000, 4)); // newer: replaced
    write_file(t.in + "/new.txt", texty(5000, 5));     // joins
    RunResult r = run_zok({"a", "-m1", t.dir / "s.exe", "docs/a.txt", "new.txt"}, t.in);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string after = read_file(t.dir / "s.exe");

    // The stub and the comment stay; the untouched entries are the same
    // bytes, in their order, and the replaced and new ones follow.
    EXPECT_EQ(after.substr(0, stub_size), before.substr(0, stub_size));
    EXPECT_EQ(names_of(after, stub_size),
              std::vector<std::string>({"docs", "docs\\b.txt", "keep.bin", "docs\\a.txt", "new.txt"}));
    std::map<std::string, std::string> new_blocks = blocks_of(after, stub_size);
    for (const char* kept : {"docs", "docs\\b.txt", "keep.bin"})
        EXPECT_TRUE(new_blocks[kept] == old_blocks[kept]) << kept;
    EXPECT_NE(new_blocks["docs\\a.txt"], old_blocks["docs\\a.txt"]);
    const unsigned mode = testing_support::file_mode(t.dir / "s.exe");
    ASSERT_NE(mode, testing_support::no_mode);
    EXPECT_EQ(mode & 0777, 0700u);

    // What comes out is what went in, through the stub that stayed.
    std::string out = t.dir / "out";
    testing_support::make_dirs(out);
    RunResult x = run_zok({"x", t.dir / "s.exe", out}, t.dir.path);
    EXPECT_EQ(x.exit_code, 0) << x.out << x.err;
    for (const char* f : {"docs/a.txt", "docs/b.txt", "keep.bin", "new.txt"})
        EXPECT_TRUE(read_file(out + "/" + f) == read_file(t.in + "/" + f)) << f;
    RunResult comment = run_zok({"cw", t.dir / "s.exe", "-"}, t.dir.path);
    EXPECT_EQ(comment.out, "the comment\r\n");
    RunResult sfx = sfx_test::run_sfx(t.dir / "s.exe", {"-t"}, t.dir.path);
    EXPECT_EQ(sfx.exit_code, 0) << sfx.out;
}

TEST(ZokUpdate, OnlyNewerFilesReplaceEntriesWithU) {
    Tree t;
    ASSERT_EQ(run_zok({"a", t.dir / "u.zok", "docs", "keep.bin"}, t.in).exit_code, 0);
    const std::string before = read_file(t.dir / "u.zok");
    // Older than its entry: kept. Newer: replaced.
    write_file(t.in + "/docs/a.txt", "older");
    set_mtime(t.in + "/docs/a.txt", 1262347200 - 86400);
    write_file(t.in + "/keep.bin", "newer");
    RunResult r = run_zok({"a", "-u", t.dir / "u.zok", "docs/a.txt", "keep.bin"}, t.in);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string out = t.dir / "out";
    testing_support::make_dirs(out);
    ASSERT_EQ(run_zok({"x", t.dir / "u.zok", out}, t.dir.path).exit_code, 0);
    EXPECT_EQ(read_file(out + "/docs/a.txt"), texty(30000, 1));
    EXPECT_EQ(read_file(out + "/keep.bin"), "newer");

    // Nothing newer: the archive is left alone.
    const std::string updated = read_file(t.dir / "u.zok");
    RunResult again = run_zok({"a", "-u", t.dir / "u.zok", "docs", "keep.bin"}, t.in);
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_NE(again.out.find("is up to date"), std::string::npos) << again.out;
    EXPECT_TRUE(read_file(t.dir / "u.zok") == updated);
    RunResult quiet = run_zok({"a", "-u", "-q", t.dir / "u.zok", "docs", "keep.bin"}, t.in);
    EXPECT_EQ(quiet.exit_code, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");
    EXPECT_FALSE(updated == before);
}

// Files that differ only in letter case are two entries, and an update
// replaces each by its own file: a name takes the entry spelt as it is,
// and letter case is ignored only where no entry is.
TEST(ZokUpdate, EntriesThatDifferOnlyInLetterCaseAreEachReplacedByTheirOwnFile) {
    TempDir dir;
    testing_support::make_dirs(dir / "cs");
    write_file(dir / "cs/README.TXT", "upper");
    write_file(dir / "cs/readme.txt", "lower");
    for (const char* f : {"cs/README.TXT", "cs/readme.txt", "cs"}) set_mtime(dir / f, 1262347200);
    ASSERT_EQ(run_zok({"a", "c.zok", "cs"}, dir.path).exit_code, 0);
    auto contents = [&](const std::string& archive) {
        std::map<std::string, std::string> by_name;
        for (const StoredEntry& e : entries_of(read_file(dir / archive), 0)) by_name[e.name] = e.data;
        return by_name;
    };

    write_file(dir / "cs/readme.txt", "lower, newer");
    RunResult r = run_zok({"a", "-u", "c.zok", "cs"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(contents("c.zok"), (std::map<std::string, std::string>{
                                     {"cs", ""}, {"cs\\README.TXT", "upper"},
                                     {"cs\\readme.txt", "lower, newer"}}));
    write_file(dir / "cs/README.TXT", "upper, newer");
    r = run_zok({"a", "c.zok", "cs/README.TXT"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(contents("c.zok"), (std::map<std::string, std::string>{
                                     {"cs", ""}, {"cs\\README.TXT", "upper, newer"},
                                     {"cs\\readme.txt", "lower, newer"}}));

    // A file spelt as no entry is: the one entry of its name in another
    // case is replaced; where there are two, neither is, and it joins.
    testing_support::make_dirs(dir / "other/Cs");
    write_file(dir / "other/Cs/ReadMe.txt", "third");
    r = run_zok({"a", dir / "c.zok", "Cs/ReadMe.txt"}, dir / "other");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(contents("c.zok").size(), 4u);
    EXPECT_EQ(contents("c.zok")["Cs\\ReadMe.txt"], "third");
    ASSERT_EQ(run_zok({"a", "one.zok", "cs/readme.txt"}, dir.path).exit_code, 0);
    r = run_zok({"a", dir / "one.zok", "Cs/ReadMe.txt"}, dir / "other");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(contents("one.zok"), (std::map<std::string, std::string>{{"Cs\\ReadMe.txt", "third"}}));
}

TEST(ZokUpdate, DeleteTakesOutEntriesAndCopiesTheRest) {
    Tree t;
    ASSERT_EQ(run_zok({"a", "-av", "Maker", t.dir / "d.zok", "docs", "keep.bin"}, t.in).exit_code, 0);
    const std::string before = read_file(t.dir / "d.zok");
    std::map<std::string, std::string> old_blocks = blocks_of(before, 0);

    RunResult r = run_zok({"d", t.dir / "d.zok", "docs/A.TXT"}, t.dir.path);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "deleted docs/a.txt\n");
    // The authenticity record vouched for the old bytes: it goes, and says so.
    EXPECT_NE(r.err.find("authenticity information"), std::string::npos) << r.err;
    const std::string after = read_file(t.dir / "d.zok");
    EXPECT_FALSE(main_header_of(after, 0).head.block_flags & zok::main_has_authenticity);
    EXPECT_EQ(names_of(after, 0), std::vector<std::string>({"docs", "docs\\b.txt", "keep.bin"}));
    std::map<std::string, std::string> new_blocks = blocks_of(after, 0);
    for (const char* kept : {"docs", "docs\\b.txt", "keep.bin"})
        EXPECT_TRUE(new_blocks[kept] == old_blocks[kept]) << kept;
    EXPECT_EQ(run_zok({"t", t.dir / "d.zok"}, t.dir.path).exit_code, 0);

    // A directory by name goes with what it holds; a name that is not
    // there is reported; a run that matches nothing changes nothing.
    r = run_zok({"d", t.dir / "d.zok", "docs", "gone.txt"}, t.dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "deleted docs\ndeleted docs/b.txt\n");
    EXPECT_EQ(r.err, "zok: gone.txt: not in the archive\n");
    EXPECT_EQ(names_of(read_file(t.dir / "d.zok"), 0), std::vector<std::string>({"keep.bin"}));
    const std::string last = read_file(t.dir / "d.zok");
    r = run_zok({"d", t.dir / "d.zok", "*.none"}, t.dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("left as it is"), std::string::npos) << r.err;
    EXPECT_TRUE(read_file(t.dir / "d.zok") == last);
}

TEST(ZokUpdate, ArchivesThatCannotBeRewrittenEntryByEntryAreRefusedUntouched) {
    Tree t;
    write_file(t.dir / "pw", "secret\n");
    struct Case {
        const char* what;
        std::vector<std::string> make;  // zok a options
        std::string archive;
        std::string refusal;
    } cases[] = {
        {"solid", {"-s"}, "solid.zok", "is a solid archive"},
        {"enciphered", {"--password-file", t.dir / "pw"}, "secret.zok", "holds enciphered entries"},
        {"volume set", {"-m0", "-v", "30k"}, "set.zok", "is the first volume of a set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"a"};
        args.insert(args.end(), c.make.begin(), c.make.end());
        args.push_back(t.dir / c.archive);
        args.push_back("docs");
        args.push_back("keep.bin");
        ASSERT_EQ(run_zok(args, t.in).exit_code, 0);
        const std::string before = read_file(t.dir / c.archive);
        for (std::vector<std::string> change :
             {std::vector<std::string>{"a", t.dir / c.archive, "docs"},
              std::vector<std::string>{"d", t.dir / c.archive, "keep.bin"}}) {
            RunResult r = run_zok(change, t.in);
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
            EXPECT_TRUE(read_file(t.dir / c.archive) == before);
        }
    }
    // Options that shape a new archive do not apply to one that exists.
    ASSERT_EQ(run_zok({"a", t.dir / "plain.zok", "docs"}, t.in).exit_code, 0);
    for (const char* option : {"-s", "-sfx", "-v10k", "-p"}) {
        RunResult r = run_zok({"a", option, t.dir / "plain.zok", "keep.bin"}, t.in);
        EXPECT_EQ(r.exit_code, 2) << option;
        EXPECT_NE(r.err.find("belongs to a new archive"), std::string::npos) << r.err;
    }
}

// An archive without write permission is not replaced by a and d, for
// root as for anyone (root's writes would pass: the mode decides).
TEST(ZokUpdate, AReadOnlyArchiveIsRefusedAndLeftAsItIs) {
    Tree t;
    ASSERT_EQ(run_zok({"a", t.dir / "ro.zok", "docs"}, t.in).exit_code, 0);
    for (unsigned mode : {0444u, 0500u}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(testing_support::set_file_mode(t.dir / "ro.zok", mode));
        const std::string before = read_file(t.dir / "ro.zok");
        for (const std::vector<std::string>& change :
             {std::vector<std::string>{"a", t.dir / "ro.zok", "keep.bin"},
              std::vector<std::string>{"d", t.dir / "ro.zok", "docs/a.txt"}}) {
            RunResult r = run_zok(change, t.in);
            EXPECT_EQ(r.exit_code, 1) << change[0];
            EXPECT_EQ(r.err, "zok: " + t.dir / "ro.zok" +
                                 " is read-only; it is left as it is (give it write permission "
                                 "to change it)\n");
            EXPECT_TRUE(read_file(t.dir / "ro.zok") == before);
            EXPECT_EQ(testing_support::file_mode(t.dir / "ro.zok"), mode);
        }
    }
    EXPECT_EQ(testing_support::directory_names(t.dir.path),
              std::vector<std::string>({"in", "note", "ro.zok"}));
}

TEST(ZokUpdate, TheArchiveIsNeverOneOfItsOwnInputs) {
    Tree t;
    ASSERT_EQ(run_zok({"a", "self.zok", "keep.bin"}, t.in).exit_code, 0);
    RunResult r = run_zok({"a", "self.zok", "."}, t.in);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> names = names_of(read_file(t.in + "/self.zok"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "self.zok"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "keep.bin"), 1);
}

} // namespace
