// zok_reader_test.cpp - zok t, l and x on every kind of archive zok a
// writes: the listing as a user reads it, round trips through the shared
// reader (solid, enciphered, volume sets, self-extracting), what a missing
// password or volume says, the authenticity report, and the overwrite rule
// of zok x (-o, -n, asked on a terminal, kept otherwise).
#include <gtest/gtest.h>

#include "tests/e2e/pty.h"
#include "tests/e2e/zok_fixture.h"

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;
using zok_test::run_zok;

namespace {

// Sample input: text that packs, bytes that do not, a read-only file, a
// folder; all with one modification time.
void make_input(const std::string& dir) {
    testing_support::make_dirs(dir + "/in/docs");
    write_file(dir + "/in/docs/NOTES.TXT", zok_test::texty(5000, 1));
    write_file(dir + "/in/DATA.BIN", zok_test::random_bytes(3000, 2));
    write_file(dir + "/in/RO.TXT", "read only\n");
    // Mode 0444 is what the listing shows as "r" in the Attr column and what the round trip looks
    // for after extraction.
    testing_support::set_file_mode(dir + "/in/RO.TXT", 0444);
    // Setting the times has to come last, because creating a file in a folder changes that
    // folder's time. find passes the folders to touch as well, so all five entries carry the same
    // minute.
    testing_support::RunOptions options;
    testing_support::run_program({"/usr/bin/find", dir + "/in", "-exec", "/usr/bin/touch", "-d",
                                  "2020-05-17 13:45:10", "{}", "+"},
                                 options);
}

// Returns an empty string when both trees hold the same names and contents, otherwise the first
// difference, ready to be shown by EXPECT_EQ. Modes and times are not compared.
std::string same_tree(const std::string& a, const std::string& b) {
    std::vector<std::string> names = zok_test::listing(a);
    // With equal name lists, every name read in the loop below is known to exist on both sides.
    if (names != zok_test::listing(b)) return "the names differ";
    for (const std::string& n : names) {
        if (std::filesystem::is_directory(a + "/" + n)) continue;
        if (read_file(a + "/" + n) != read_file(b + "/" + n)) return n + " differs";
    }
    return "";
}

} // namespace

TEST(ZokReader, TheListingShowsWhatAUserExpects) {
    TempDir dir;
    make_input(dir.path);
    write_file(dir / "comment.txt", "Release 1\r\nsecond line\r\n");
    // Stored entries have the same packed size as their own, which makes the whole table
    // predictable: 3000 + 10 + 5000 = 8010, at 100%.
    ASSERT_EQ(run_zok({"a", "-m0", "-z", "comment.txt", "list.zok", "in"}, dir.path).exit_code, 0);
    RunResult r = run_zok({"l", "list.zok"}, dir.path);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The full text is compared, so any change of a column width breaks this test. Folders show no
    // ratio, end in a slash and are counted apart from files: in/ and in/docs/.
    EXPECT_EQ(r.out,
              "Archive: list.zok\n"
              "Comment:\n"
              "  Release 1\n"
              "  second line\n"
              "\n"
              "      Size     Packed Ratio  Date       Time   Attr   Method     Name\n"
              "---------- ---------- -----  ---------------- -----  ---------  ----\n"
              "         0          0     -  2020-05-17 13:45  d----  dir        in/\n"
              "      3000       3000  100%  2020-05-17 13:45  ----a  stored     in/DATA.BIN\n"
              "        10         10  100%  2020-05-17 13:45  -r--a  stored     in/RO.TXT\n"
              "         0          0     -  2020-05-17 13:45  d----  dir        in/docs/\n"
              "      5000       5000  100%  2020-05-17 13:45  ----a  stored     in/docs/NOTES.TXT\n"
              "---------- ---------- -----\n"
              "      8010       8010  100%  3 files, 2 directories\n");

    // Marks, totals over volumes and the authenticity above the table.
    write_file(dir / "pw", "opensesame\n");
    ASSERT_EQ(run_zok({"a", "-s", "--password-file", "pw", "-av", "Ann Smith", "-v", "2k", "set.zok",
                       "in"},
                      dir.path)
                  .exit_code,
              0);
    // No password is given: listing an enciphered set must work without one.
    r = run_zok({"l", "set.zok", "*.TXT"}, dir.path);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string& out = r.out;
    // The time of creation differs from run to run, so the line is checked in two pieces, before
    // and after it.
    EXPECT_NE(out.find("Authenticity: verified: archive set.zok, created at "), std::string::npos)
        << out;
    EXPECT_NE(out.find(" by Ann Smith\n"), std::string::npos) << out;
    // The marks follow the legend checked below: enciphered, and continuing the solid stream begun
    // by an earlier file. There is no +, so this short entry lies within one volume.
    EXPECT_NE(out.find("m3    *s   in/RO.TXT\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  in/docs/NOTES.TXT\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("DATA.BIN"), std::string::npos) << out;
    EXPECT_NE(out.find("2 files, solid, "), std::string::npos) << out;
    EXPECT_NE(out.find("* enciphered  s continues the solid stream  + split over volumes"),
              std::string::npos)
        << out;
}

// A listing shows the comment's lines: every CR is left out, lone ones
// too, and nothing after a Ctrl-Z is shown.
TEST(ZokReader, TheListingShowsTheCommentAsLines) {
    TempDir dir;
    make_input(dir.path);
    // "one", CR, "two" joins to "onetwo", the tab stays, and the byte 0x82 comes out as the UTF-8
    // é, as in code page 437. The text after 0x1A must not appear.
    write_file(dir / "comment.txt", "one\rtwo\r\r\n\tcaf\x82\r\n\r\nlast\x1Ahidden\r\n");
    ASSERT_EQ(run_zok({"a", "-m0", "-z", "comment.txt", "c.zok", "in"}, dir.path).exit_code, 0);
    RunResult r = run_zok({"l", "c.zok"}, dir.path);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Cuts at the first empty line, which separates the comment from the table. The comment's own
    // blank line does not end the cut early, since it is shown with two spaces of indent.
    EXPECT_EQ(r.out.substr(0, r.out.find("\n\n")),
              "Archive: c.zok\n"
              "Comment:\n"
              "  onetwo\n"
              "  \tcaf\xC3\xA9\n"
              "  \n"
              "  last");
}

TEST(ZokReader, EveryKindOfArchiveComesBackWhole) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        const char* archive;
    };
    // Volumes of the stub's size and 3,000 bytes more (a sanitized stub is
    // large).
    const std::string sfx_volume = std::to_string(read_file(ZOKSFX_PATH).size() + 3000);
    const Case cases[] = {
        {"stored", {"-m0"}, "a.zok"},
        {"packed, level 5", {"-m5"}, "a.zok"},
        {"solid", {"-s"}, "a.zok"},
        {"enciphered", {"--password-file", "pw"}, "a.zok"},
        {"solid, enciphered, volumes", {"-s", "--password-file", "pw", "-v", "2k"}, "a.zok"},
        {"self-extracting volume set", {"-sfx", "-v", sfx_volume}, "setup"},
        {"with authenticity", {"-av", "Ann"}, "a.zok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, because most of them use the same archive name and all
        // extract to out.
        TempDir dir;
        make_input(dir.path);
        write_file(dir / "pw", "opensesame\n");
        std::vector<std::string> args{"a"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.archive);
        args.push_back("in");
        RunResult made = run_zok(args, dir.path);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        // The password file is given for every archive, enciphered or not; where it is not needed,
        // it must do no harm.
        RunResult t = run_zok({"t", "--password-file", "pw", c.archive}, dir.path);
        EXPECT_EQ(t.exit_code, 0) << t.out << t.err;
        // Five entries: the folders in and in/docs and the three files.
        EXPECT_NE(t.out.find("5 entries OK\n"), std::string::npos) << t.out;
        RunResult x = run_zok({"x", "--password-file", "pw", c.archive, "out"}, dir.path);
        EXPECT_EQ(x.exit_code, 0) << x.out << x.err;
        EXPECT_EQ(same_tree(dir / "in", dir / "out/in"), "");
        // Guards the comparison above, which two empty trees would pass as well. The count is one
        // less than the entries, as in itself is the root here.
        EXPECT_EQ(zok_test::listing(dir / "out/in").size(), 4u);
        // The read-only bit comes back.
        EXPECT_EQ(testing_support::can_write(dir / "out/in/RO.TXT"), testing_support::running_as_root());
    }
}

TEST(ZokReader, AMissingPasswordOrVolumeIsReportedClearly) {
    TempDir dir;
    make_input(dir.path);
    write_file(dir / "pw", "opensesame\n");
    // Differs from the right password by a single space.
    write_file(dir / "wrong", "open sesame\n");
    ASSERT_EQ(run_zok({"a", "--password-file", "pw", "-v", "2k", "set.zok", "in"}, dir.path).exit_code, 0);

    RunResult none = run_zok({"t", "set.zok"}, dir.path);
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_NE(none.out.find("in/RO.TXT: enciphered; give the password with -p or --password-file\n"),
              std::string::npos)
        << none.out;

    RunResult wrong = run_zok({"t", "--password-file", "wrong", "set.zok"}, dir.path);
    EXPECT_EQ(wrong.exit_code, 1);
    // A wrong password is not recognized as such: the data deciphers to other bytes, and the
    // checksum is what fails.
    EXPECT_NE(wrong.out.find("CRC FAILED"), std::string::npos) << wrong.out;

    // -p has no terminal to ask on here, so zok must stop and name the option that works without
    // one.
    RunResult piped = run_zok({"t", "-p", "set.zok"}, dir.path);
    EXPECT_EQ(piped.exit_code, 1);
    EXPECT_NE(piped.err.find("use --password-file"), std::string::npos) << piped.err;

    // The second volume may be spelt z00 or Z00; the test takes whichever is there.
    std::string second = file_exists(dir / "set.z00") ? dir / "set.z00" : dir / "set.Z00";
    // If the volume could not be moved away, the run below would succeed and prove nothing, so the
    // test stops here.
    ASSERT_EQ(rename(second.c_str(), (dir / "elsewhere").c_str()), 0);
    RunResult missing = run_zok({"x", "--password-file", "pw", "set.zok", "out"}, dir.path);
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("the next volume "), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find(" is missing"), std::string::npos) << missing.err;
}

TEST(ZokReader, TestReportsTheAuthenticityOfAChangedArchive) {
    TempDir dir;
    make_input(dir.path);
    write_file(dir / "stub", std::string(1000, 'M'));
    ASSERT_EQ(run_zok({"a", "-m0", "-av", "Ann", "-sfx", "--stub", "stub", "setup", "in"}, dir.path)
                  .exit_code,
              0);
    RunResult good = run_zok({"t", "setup"}, dir.path);
    EXPECT_EQ(good.exit_code, 0) << good.out;
    // Position 0 means that the authenticity is the very first thing printed, ahead of the
    // entries.
    EXPECT_EQ(good.out.find("Authenticity: verified: archive setup, created at "), 0u) << good.out;
    EXPECT_NE(good.out.find(" by Ann\n"), std::string::npos) << good.out;

    // One byte of the stub changed: every entry is still right, only the
    // authenticity record can tell.
    std::string image = read_file(dir / "setup");
    // The stub is 1000 bytes long, so index 10 lies well inside it and no archive data is touched.
    image[10] = 'm';
    write_file(dir / "changed", image);
    RunResult changed = run_zok({"t", "changed"}, dir.path);
    EXPECT_EQ(changed.exit_code, 1);
    EXPECT_EQ(changed.out.find("Authenticity: FAILED: the archive was changed after it was made\n"),
              0u)
        << changed.out;
    // The entries pass, yet the run exits with 1: a failed record alone is enough for t to fail.
    EXPECT_NE(changed.out.find("5 entries OK, but the authenticity check FAILED\n"),
              std::string::npos)
        << changed.out;
    RunResult list = run_zok({"l", "changed"}, dir.path);
    // l shows the failed record but still exits with 0, unlike t.
    EXPECT_EQ(list.exit_code, 0);
    EXPECT_NE(list.out.find("Authenticity: FAILED"), std::string::npos) << list.out;
}

namespace {

// Runs zok x with a pseudo-terminal as standard input and output, typing
// one of keys each time the question shows; returns the output and the
// exit code.
RunResult run_on_terminal(const std::vector<std::string>& args, const std::string& cwd,
                          const std::string& keys) {
    std::vector<std::string> argv{ZOK_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // Lives outside the callback, which is called again and again and has to remember how many
    // keys it has given.
    size_t typed = 0;
    return pty_test::run_on_terminal(argv, cwd, [&](const std::string& output) {
        // Counts all questions in the output, so the callback relies on being handed everything
        // shown so far and not just the newest piece.
        size_t asked = 0;
        for (size_t from = output.find("Overwrite: Yes/No/All/Quit"); from != std::string::npos;
             from = output.find("Overwrite: Yes/No/All/Quit", from + 1))
            ++asked;
        // An empty string types nothing. With keys "ny", the first question gives asked 1 and
        // typed 0, so n goes out; y waits until a second question raises asked to 2.
        if (typed >= keys.size() || asked <= typed) return std::string();
        return std::string(1, keys[typed++]);
    });
}

} // namespace

TEST(ZokReader, ExtractOverwritesOnlyWhatTheUserAllows) {
    TempDir dir;
    make_input(dir.path);
    ASSERT_EQ(run_zok({"a", "a.zok", "in"}, dir.path).exit_code, 0);
    const std::string notes = dir / "out/in/docs/NOTES.TXT";
    const std::string data = dir / "out/in/DATA.BIN";
    // Puts the target back to a known state: two files with old contents, and RO.TXT gone, so it
    // never raises a question and just these two files are in conflict.
    auto spoil = [&] {
        write_file(notes, "old notes");
        write_file(data, "old data");
        std::filesystem::remove(dir / "out/in/RO.TXT");
    };
    // spoil writes into these folders, so they must exist before the first case runs.
    testing_support::make_dirs(dir / "out/in/docs");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* keys;  // typed on a terminal; nullptr: no terminal
        int exit_code;
        bool notes_new;
        bool data_new;
    };
    // DATA.BIN comes before NOTES.TXT in the archive, so "ny" keeps the first and replaces the
    // second. Keeping a file by -n or by answering No gives 0; Quit, or having nobody to ask,
    // gives 1.
    const Case cases[] = {
        {"-o overwrites", {"x", "-o", "a.zok", "out"}, nullptr, 0, true, true},
        {"-n keeps", {"x", "-n", "a.zok", "out"}, nullptr, 0, false, false},
        {"no terminal: kept and reported", {"x", "a.zok", "out"}, nullptr, 1, false, false},
        {"asked: No, then Yes", {"x", "a.zok", "out"}, "ny", 0, true, false},
        {"asked: All", {"x", "a.zok", "out"}, "a", 0, true, true},
        {"asked: Quit", {"x", "a.zok", "out"}, "q", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed before every case, since those that overwrite leave new contents behind.
        spoil();
        RunResult r = c.keys ? run_on_terminal(c.args, dir.path, c.keys) : run_zok(c.args, dir.path);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
        // Only a change from the old text is checked here; whether extracted contents are right is
        // the business of the round trips above.
        EXPECT_EQ(read_file(notes) != "old notes", c.notes_new) << r.out;
        EXPECT_EQ(read_file(data) != "old data", c.data_new) << r.out;
        if (c.keys) {
            EXPECT_NE(r.out.find("in/DATA.BIN already exists. Overwrite: Yes/No/All/Quit "),
                      std::string::npos)
                << r.out;
        }
    }
}
