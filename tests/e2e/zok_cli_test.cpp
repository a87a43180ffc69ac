// zok_cli_test.cpp - runs the real `zok` on small trees and reads back what
// it wrote.
//
// The archives are parsed here with the format's record readers, so the
// tests see names, attributes, times and data as a reader would. Failure
// cases compare the whole directory before and after the run: a failed run
// must leave neither the archive nor a temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/format.h"
#include "tests/e2e/zok_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;
using zok_test::run_zok;

// The result of a walk. ok turns true only when the last block ends the image properly; after a
// fault the items found so far remain, so tests must check ok before they trust the list.
struct Parsed {
    bool ok = false;
    zok::MainHeader main;
    std::string comment;
    struct Item {
        zok::FileHeader header;
        std::string name;
        std::string data;
        // A wrong header check does not stop the walk or clear ok; a test that cares has to look
        // at this field.
        bool check_ok = false;
    };
    std::vector<Item> items;
};

// Reads the archive that begins at offset start of image with the programs'
// own walk; ok when every block was read.
Parsed parse_archive(const std::string& image, size_t start = 0) {
    Parsed p;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(image.data());
    zok::ReadStatus end = zok::ReadStatus::no_archive;
    const std::vector<zok_test::StoredEntry> entries = zok_test::entries_of(image, start, &end);
    p.main = zok_test::main_header_of(image, start);
    const size_t at = start + 7 + zok::main_header_size;
    zok::CommentHeader c;
    if ((p.main.head.block_flags & zok::main_has_comment) &&
        zok::read_comment_header(b + at, image.size() - at, &c))
        p.comment = image.substr(at + 13, c.head.header_size - 13);
    for (const zok_test::StoredEntry& e : entries) {
        Parsed::Item item;
        item.header = e.header;
        item.name = image.substr(e.block_start + 32, e.header.name_length);
        item.data = e.data;
        item.check_ok = zok::file_header_check(b + e.block_start, b + e.block_start + 32,
                                               std::min<size_t>(e.header.name_length, 79)) ==
                        e.header.head.header_check;
        p.items.push_back(item);
    }
    p.ok = end == zok::ReadStatus::end;
    return p;
}

// Sorted because directory iteration has no set order. Links are listed but not followed, and
// contents are not compared, so a test that fears a changed file must read it as well.
std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.push_back(e.path().lexically_relative(dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The usual CRC-32 convention: start with all bits set and invert the result.
uint32_t data_crc(const std::string& data) {
    return ~zok::crc32_update(0xFFFFFFFFu, data.data(), data.size());
}

TEST(ZokCli, StoresATreeWithDirectoryEntriesNamesAttributesAndTimes) {
    TempDir dir;
    testing_support::make_dirs(dir / "tree/sub/empty");
    write_file(dir / "tree/a.txt", "hello\n");
    write_file(dir / "tree/sub/b.bin", std::string(70000, '\x5A') + "end");
    write_file(dir / "tree/sub/\xc3\xa9t\xc3\xa9", "CP437 name");
    write_file(dir / "note.txt", "A comment\r\n");
    testing_support::set_file_mode(dir / "tree/sub/b.bin", 0444);

    // 2021-03-04 05:06:08 local time, set on every name of the tree.
    std::tm when{};
    when.tm_year = 121;
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_hour = 5;
    when.tm_min = 6;
    when.tm_sec = 8;
    when.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&when);
    for (const char* name : {"tree/a.txt", "tree/sub/b.bin", "tree/sub/\xc3\xa9t\xc3\xa9",
                             "tree/sub/empty", "tree/sub", "tree"}) {
        ASSERT_TRUE(testing_support::set_file_time(dir / name, stamp)) << name;
    }
    const uint32_t dos_time = uint32_t((41u << 9) | (3u << 5) | 4u) << 16 |
                              ((5u << 11) | (6u << 5) | (8u / 2));

    // "./" and the trailing slash are dropped; a.txt named twice is stored once.
    RunResult r = run_zok({"a", "-m0", "-z", "note.txt", "out.zok", "./tree/", "tree/a.txt"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");

    Parsed p = parse_archive(read_file(dir / "out.zok"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.main.head.block_flags, zok::main_has_comment);
    EXPECT_EQ(p.comment, "A comment\r\n");

    struct Expected {
        const char* name;
        uint32_t attributes;
        std::string data;
    };
    const Expected expected[] = {
        {"tree", 0x10, ""},
        {"tree\\a.txt", 0x20, "hello\n"},
        {"tree\\sub", 0x10, ""},
        {"tree\\sub\\b.bin", 0x21, std::string(70000, '\x5A') + "end"},
        {"tree\\sub\\empty", 0x10, ""},
        {"tree\\sub\\\x82t\x82", 0x20, "CP437 name"},
    };
    ASSERT_EQ(p.items.size(), std::size(expected));
    for (size_t i = 0; i < p.items.size(); ++i) {
        const Parsed::Item& item = p.items[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(item.name, expected[i].name);
        // The low byte holds the DOS bits; the mode above it is checked elsewhere.
        EXPECT_EQ(item.header.attributes & 0xFF, expected[i].attributes);
        EXPECT_EQ(item.header.file_time, dos_time);
        EXPECT_EQ(item.header.method, zok::method_stored);
        EXPECT_EQ(item.header.version_needed, 20);
        EXPECT_EQ(item.header.unpacked_size, expected[i].data.size());
        EXPECT_EQ(item.header.data_crc, data_crc(expected[i].data));
        EXPECT_TRUE(item.data == expected[i].data);
        EXPECT_TRUE(item.check_ok);
    }
}

TEST(ZokCli, DotStoresTheContentsButNeverTheArchiveItself) {
    TempDir dir;
    write_file(dir / "one", "1");
    write_file(dir / "two", "22");
    RunResult r = run_zok({"a", "all.zok", "."}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Parsed p = parse_archive(read_file(dir / "all.zok"));
    ASSERT_TRUE(p.ok);
    // Two items, not three: neither the archive nor a temporary file beside the inputs may be
    // picked up while the directory is read. The names also carry no "./" in front.
    ASSERT_EQ(p.items.size(), 2u);
    EXPECT_EQ(p.items[0].name, "one");
    EXPECT_EQ(p.items[1].name, "two");
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"all.zok", "one", "two"}));
}

TEST(ZokCli, SelfExtractingArchiveIsTheStubThenTheArchiveAndRuns) {
    TempDir dir;
    write_file(dir / "hello.txt", "Hello from inside\r\n");
    write_file(dir / "fake-stub", "MZ not really a program");
    const std::string stub = read_file(ZOKSFX_PATH);

    struct Case {
        std::vector<std::string> args;
        std::string stub;
    };
    const Case cases[] = {
        {{"a", "-sfx", "setup.exe", "hello.txt"}, stub}, // zoksfx beside zok
        {{"a", "-sfx", "--stub", "fake-stub", "other.exe", "hello.txt"},
         "MZ not really a program"},
    };
    for (const Case& c : cases) {
        const std::string& out = c.args[c.args.size() - 2];
        SCOPED_TRACE(out);
        RunResult r = run_zok(c.args, dir.path);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string image = read_file(dir / out);
        ASSERT_GT(image.size(), c.stub.size());
        EXPECT_TRUE(image.compare(0, c.stub.size(), c.stub) == 0);
        Parsed p = parse_archive(image, c.stub.size());
        ASSERT_TRUE(p.ok);
        ASSERT_EQ(p.items.size(), 1u);
        EXPECT_EQ(p.items[0].data, "Hello from inside\r\n");
        const unsigned mode = testing_support::file_mode(dir / out);
        ASSERT_NE(mode, testing_support::no_mode);
        EXPECT_NE(mode & 0100, 0u);
    }

    // The real stub finds the archive behind itself and extracts it.
    testing_support::make_dirs(dir / "unpack");
    testing_support::RunOptions options;
    options.cwd = dir / "unpack";
    options.timeout_seconds = 20;
    RunResult run = testing_support::run_program({dir / "setup.exe"}, options);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(read_file(dir / "unpack/hello.txt"), "Hello from inside\r\n");
}

TEST(ZokCli, FailuresReportAndLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit_code;
        std::string message; // part of standard error
    };
    const Case cases[] = {
        {"nothing storable", {"a", "out.zok", std::string(80, 'L')}, 1, "nothing to store"},
        {"nothing there", {"a", "out.zok", "missing.txt", "*.none"}, 1, "nothing to store"},
        {"unknown option", {"a", "-y", "out.zok", "good.txt"}, 2, "-y"},
        {"unknown packing method", {"a", "-m6", "out.zok", "good.txt"}, 2, "-m6"},
        {"missing comment file", {"a", "-z", "nocomment", "out.zok", "good.txt"}, 1, "nocomment"},
        {"missing stub", {"a", "-sfx", "--stub", "nostub", "out.zok", "good.txt"}, 1, "nostub"},
        {"no paths", {"a", "out.zok"}, 2, "zok: "},
        {"no archive", {"a"}, 2, "zok: "},
        {"-C without a folder", {"a", "out.zok", "good.txt", "-C"}, 2, "-C needs a folder"},
        {"-C with nothing behind it", {"a", "out.zok", "good.txt", "-C", "sub"}, 2,
         "-C sub takes the paths that follow it, and none do"},
        {"unknown command", {"q", "out.zok", "good.txt"}, 2, "zok: "},
        // A file that exists is added to, when it is an archive.
        {"not an archive", {"a", "good.txt", "sub"}, 1, "good.txt is not a ZOK archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "good.txt", "good");
        write_file(dir / std::string(80, 'L'), "long name");
        testing_support::make_dirs(dir / "sub");
        const std::vector<std::string> before = listing(dir.path);
        RunResult r = run_zok(c.args, dir.path);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.err.compare(0, 5, "zok: "), 0) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(dir.path), before);
        EXPECT_EQ(read_file(dir / "good.txt"), "good");
    }
}

// What cannot be stored (links, special files, names the format cannot
// hold) is reported by name, the rest is archived, and the exit code says
// the archive is not complete: whoever runs zok can tell.
TEST(ZokCli, InputsNotStoredAreReportedAndTheRunFails) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> stored;   // empty: no archive is made
        std::vector<std::string> reported; // each named on standard error
    };
    const std::string long_name(80, 'L');
    const Case cases[] = {
        {"a link named", {"a", "out.zok", "good.txt", "link.txt"}, {"good.txt"},
         {"link.txt: not stored: a symbolic link", "out.zok is not complete: 1 input not stored"}},
        {"a FIFO named alone", {"a", "out.zok", "fifo"}, {},
         {"fifo: not stored: not a regular file", "nothing to store"}},
        {"a path that is not there", {"a", "out.zok", "missing.txt", "good.txt"}, {"good.txt"},
         {"missing.txt: not stored: no such file or directory",
          "out.zok is not complete: 1 input not stored"}},
        {"a mask that matches nothing", {"a", "out.zok", "good.txt", "*.none"}, {"good.txt"},
         {"*.none: no files match", "out.zok is not complete: 1 input not stored"}},
        {"matched by a wildcard", {"a", "out.zok", "*.*"}, {"good.txt"},
         {"fifo: not stored", "link.txt: not stored: a symbolic link",
          "\xe4\xb8\xad.txt: not stored: the name has no code page 437 form",
          long_name + ": not stored: the name is too long",
          "out.zok is not complete: 4 inputs not stored"}},
        {"inside directories, and a directory whose name cannot be stored",
         {"a", "out.zok", "sub", "bad\xc4\x80"}, {"sub", "sub\\ok.txt"},
         {"sub/dirlink: not stored: a symbolic link", "sub/\xe4\xb8\xad: not stored",
          "bad\xc4\x80: not stored: the name has no code page 437 form",
          "out.zok is not complete: 3 inputs not stored"}},
        {"matched with -r", {"a", "-r", "out.zok", "*.txt"}, {"good.txt", "sub\\ok.txt"},
         {"link.txt: not stored", "bad\xc4\x80/inner.txt: not stored",
          "out.zok is not complete: 3 inputs not stored"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "good.txt", "good");
        std::filesystem::create_symlink("good.txt", dir / "link.txt");
        ASSERT_TRUE(testing_support::make_fifo(dir / "fifo"));
        write_file(dir / "\xe4\xb8\xad.txt", "not in code page 437");
        write_file(dir / long_name, "long name");
        testing_support::make_dirs(dir / "sub");
        write_file(dir / "sub/ok.txt", "ok");
        write_file(dir / "sub/\xe4\xb8\xad", "deep inside");
        std::filesystem::create_directory_symlink("/", dir / "sub/dirlink");
        testing_support::make_dirs(dir / "bad\xc4\x80");
        write_file(dir / "bad\xc4\x80/inner.txt", "below a bad name");

        RunResult r = run_zok(c.args, dir.path);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        for (const std::string& text : c.reported)
            EXPECT_NE(r.err.find("zok: " + text), std::string::npos) << text << "\n" << r.err;
        if (c.stored.empty()) {
            EXPECT_FALSE(testing_support::file_exists(dir / "out.zok"));
            continue;
        }
        Parsed p = parse_archive(read_file(dir / "out.zok"));
        ASSERT_TRUE(p.ok);
        std::vector<std::string> names;
        for (const Parsed::Item& item : p.items) names.push_back(item.name);
        EXPECT_EQ(names, c.stored);
    }
}

std::vector<std::string> names_in(const Parsed& p) {
    std::vector<std::string> names;
    for (const Parsed::Item& item : p.items) names.push_back(item.name);
    return names;
}

// An absolute path, or one that climbs out with "..", is stored relative,
// its front up to the last ".." taken off with one note (as tar does); the
// files are read where the paths point.
TEST(ZokCli, AbsoluteAndClimbingPathsAreStoredRelative) {
    TempDir dir;
    testing_support::make_dirs(dir / "w/tree");
    testing_support::make_dirs(dir / "w/sub");
    write_file(dir / "w/tree/a.txt", "absolute");
    write_file(dir / "w/good.txt", "climbing");
    write_file(dir / "w/other.txt", "inside");
    std::string absolute_name = (dir / "w/tree").substr(1);
    std::replace(absolute_name.begin(), absolute_name.end(), '/', '\\');
    const std::vector<std::string> args = {"a", "-m0", "a.zok", dir / "w/tree", "../w/good.txt",
                                           "sub/../other.txt", "/"  + (dir / "w/tree/a.txt").substr(1)};
    RunResult r = run_zok(args, dir / "w");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "zok: note: \"/\", \"../\" and \"sub/../\" taken off the front of the names "
                     "stored\n");
    Parsed p = parse_archive(read_file(dir / "w/a.zok"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(names_in(p), (std::vector<std::string>{absolute_name, absolute_name + "\\a.txt",
                                                     "w\\good.txt", "other.txt"}));
    EXPECT_EQ(p.items[1].data, "absolute");
    EXPECT_EQ(p.items[2].data, "climbing");

    // -q: not a word on success.
    std::vector<std::string> quiet = args;
    quiet.insert(quiet.begin() + 1, "-q");
    quiet[3] = "q.zok";
    r = run_zok(quiet, dir / "w");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
}

// -C DIR: the paths after it are taken in DIR, as tar takes them; a later
// relative -C goes on from the one before; the archive's own path is taken
// from where zok runs.
TEST(ZokCli, DashCTakesThePathsThatFollowInItsFolder) {
    TempDir dir;
    testing_support::make_dirs(dir / "in/docs/sub");
    testing_support::make_dirs(dir / "run");
    write_file(dir / "in/top.txt", "top");
    write_file(dir / "in/docs/a.txt", "a");
    write_file(dir / "in/docs/b.dat", "b");
    write_file(dir / "in/docs/sub/c.txt", "c");
    write_file(dir / "run/here.txt", "here");
    RunResult r = run_zok({"a", "-m0", "-C", "../in", "c.zok", "top.txt", "-C", "docs", "*.txt",
                           "sub", "-C", dir / "in", "docs/b.dat"},
                          dir / "run");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Parsed p = parse_archive(read_file(dir / "run/c.zok"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(names_in(p), (std::vector<std::string>{"top.txt", "a.txt", "sub", "sub\\c.txt",
                                                     "docs\\b.dat"}));
    EXPECT_EQ(p.items[0].data, "top");
    EXPECT_EQ(p.items[3].data, "c");
    EXPECT_FALSE(testing_support::file_exists(dir / "in/c.zok"));

    // A folder that is not there: its paths are reported, the rest stored.
    r = run_zok({"a", "d.zok", "here.txt", "-C", "nowhere", "x.txt"}, dir / "run");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("zok: nowhere/x.txt: not stored: no such file or directory"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(names_in(parse_archive(read_file(dir / "run/d.zok"))),
              std::vector<std::string>{"here.txt"});
}

// -L stores what a link stands for under the link's name: a file's data, a
// folder's tree. A link that leads nowhere, or to a folder that holds it,
// is reported and left out.
TEST(ZokCli, DashLStoresWhatLinksStandFor) {
    TempDir dir;
    testing_support::make_dirs(dir / "in/real");
    testing_support::make_dirs(dir / "outside/tree");
    write_file(dir / "in/real/file.txt", "real");
    write_file(dir / "outside/tree/far.txt", "far");
    std::filesystem::create_symlink("real/file.txt", dir / "in/to_file");
    std::filesystem::create_directory_symlink(dir / "outside/tree", dir / "in/to_tree");
    std::filesystem::create_symlink("nothing", dir / "in/dangling");
    std::filesystem::create_directory_symlink("..", dir / "in/real/up");
    std::filesystem::create_directory_symlink("outside/tree", dir / "top_link");

    RunResult r = run_zok({"a", "-m0", "-L", "a.zok", "in", "top_link"}, dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("zok: in/dangling: not stored: a symbolic link that leads to nothing\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("zok: in/real/up: not stored: a symbolic link to a folder that holds it\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("a.zok is not complete: 2 inputs not stored"), std::string::npos) << r.err;
    Parsed p = parse_archive(read_file(dir / "a.zok"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(names_in(p), (std::vector<std::string>{"in", "in\\real", "in\\real\\file.txt",
                                                     "in\\to_file", "in\\to_tree",
                                                     "in\\to_tree\\far.txt", "top_link",
                                                     "top_link\\far.txt"}));
    EXPECT_EQ(p.items[3].data, "real");
    EXPECT_EQ(p.items[5].data, "far");
    // An entry of a link followed is what it stands for: a file, a folder.
    EXPECT_EQ(p.items[3].header.attributes >> 16 & 0170000, 0100000u);
    EXPECT_EQ(p.items[4].header.attributes & zok::dos_attr_directory, zok::dos_attr_directory);

    // Without -L the links are left out as before; with -r a link to a
    // folder is gone into only with -L.
    r = run_zok({"a", "-m0", "b.zok", "in"}, dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(names_in(parse_archive(read_file(dir / "b.zok"))),
              (std::vector<std::string>{"in", "in\\real", "in\\real\\file.txt"}));
    r = run_zok({"a", "-m0", "-r", "-L", dir / "c.zok", "*.txt"}, dir / "in");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(names_in(parse_archive(read_file(dir / "c.zok"))),
              (std::vector<std::string>{"real\\file.txt", "to_tree\\far.txt"}));
}

// A file size limit makes the writes of the archive fail half-way (EFBIG,
// with SIGXFSZ ignored), after the temporary file exists.
TEST(ZokCli, WriteFailureDeletesTheTemporaryFile) {
    TempDir dir;
    write_file(dir / "big", std::string(200000, 'b'));
    testing_support::RunOptions options;
    options.cwd = dir.path;
    options.timeout_seconds = 20;
    // The empty trap makes the shell ignore SIGXFSZ, which zok inherits through exec; otherwise
    // the signal would kill it before it could report. -m0 matters, since 200,000 equal bytes
    // would pack to far below the limit. With exec the exit code is zok's own.
    const std::string script =
        std::string("trap '' XFSZ; ulimit -f 64; exec '") + ZOK_PATH + "' a -m0 out.zok big";
    RunResult r = testing_support::run_program({"/bin/sh", "-c", script}, options);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("zok: cannot write out.zok: disk full"), std::string::npos) << r.err;
    // Neither out.zok nor the temporary file may remain.
    EXPECT_EQ(listing(dir.path), std::vector<std::string>{"big"});
}

// Command letters are taken in either case, as DOS-era batch files and
// configurations write them.
TEST(ZokCli, CommandLettersInCapitalsWorkAsInSmallLetters) {
    TempDir dir;
    write_file(dir / "one", "1");
    write_file(dir / "two", "22");
    ASSERT_EQ(run_zok({"A", "ALL.ZOK", "one", "two"}, dir.path).exit_code, 0);
    ASSERT_EQ(run_zok({"D", "ALL.ZOK", "one"}, dir.path).exit_code, 0);
    Parsed p = parse_archive(read_file(dir / "ALL.ZOK"));
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].name, "two");
    RunResult unknown = run_zok({"Q", "ALL.ZOK"}, dir.path);
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_NE(unknown.err.find("unknown command Q"), std::string::npos) << unknown.err;
}

TEST(ZokCli, UsageText) {
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-h"}, {"--help"}, {"a", "-h"}}) {
        RunResult r = run_zok(args, dir.path);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_NE(r.out.find("Usage: zok a [options] ARCHIVE PATH..."), std::string::npos);
        for (const char* option : {"\n  -C DIR ", "\n  -L ", "\n  -q ", "zok l [-p | --password-file FILE]"})
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(listing(dir.path).empty());
}

} // namespace
