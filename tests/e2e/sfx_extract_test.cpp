// sfx_extract_test.cpp - the stub's extract and test commands on stored
// entries: output files, directories, the overwrite question, checksums,
// unsafe names and the read and write errors.
#include <gtest/gtest.h>

#include <ctime>

#include "archive/crc32.h"
#include "archive/format.h"
#include "tests/e2e/sfx_fixture.h"

using namespace sfx_test;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Each piece opens with its own "\r\n", so expected output is built by joining pieces in archive
// order. The name must be given as the stub shows it, with slashes: "DOCS/SUB/DEEP.TXT" has 17
// characters, so 38 blanks come before " Ok".
std::string extracting(const std::string& name) { return ok_line("Extracting", name); }

TEST(SfxExtract, FilesDirectoriesTimesAndAttributes) {
    TempDir dir;
    // Names are stored with backslashes. The attribute byte decides the outcome: 0x21 is the DOS
    // archive bit plus read-only, and 0x08 marks a volume label, which leaves neither an output
    // line nor a file.
    EntryList entries = {
        {dir_entry("DOCS"), ""},
        {file_entry("DOCS\\SUB\\DEEP.TXT"), "deep"}, // parents made on the way
        {file_entry("RO.TXT", 0x21), "read only"},
        {file_entry("LABEL", 0x08), ""},
        {file_entry("EMPTY"), ""},
    };
    make_sfx(dir / "x.exe", {}, entries);
    std::string work = dir / "out";
    testing_support::make_dirs(work);
    RunResult r = run_sfx(dir / "x.exe", {}, work);
    EXPECT_EQ(r.out, banner + extracting("DOCS") + extracting("DOCS/SUB/DEEP.TXT") +
                         extracting("RO.TXT") + extracting("EMPTY") + done);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(work + "/DOCS/SUB/DEEP.TXT"), "deep");
    EXPECT_EQ(read_file(work + "/EMPTY"), "");
    EXPECT_FALSE(file_exists(work + "/LABEL"));

    // The ASSERT stops the test if no mode could be had, since masking the no_mode value with 0777
    // would compare meaningless bits.
    const unsigned mode = testing_support::file_mode(work + "/RO.TXT");
    ASSERT_NE(mode, testing_support::no_mode);
    EXPECT_EQ(mode & 0777, 0444u);
    EXPECT_EQ(read_file(work + "/RO.TXT"), "read only");
    // A DOS time carries no zone, so the file time is taken apart with localtime to match. Seconds
    // are held in units of two: the 15 in sample_time comes back as 30, and an odd second could
    // not be expressed.
    const std::time_t written = std::time_t(testing_support::file_time(work + "/RO.TXT"));
    const std::tm t = *std::localtime(&written);
    EXPECT_EQ(t.tm_year + 1900, 2020);
    EXPECT_EQ(t.tm_mon + 1, 5);
    EXPECT_EQ(t.tm_mday, 17);
    EXPECT_EQ(t.tm_hour, 13);
    EXPECT_EQ(t.tm_min, 45);
    EXPECT_EQ(t.tm_sec, 30);

    // A directory that exists already is passed over without a word.
    make_sfx(dir / "d.exe", {}, {{dir_entry("DOCS"), ""}});
    // Runs in the same work directory as before, so DOCS is already there; its line then ends
    // without the padding and " Ok".
    r = run_sfx(dir / "d.exe", {}, work);
    EXPECT_EQ(r.out, banner + "\r\nExtracting DOCS" + done);
    EXPECT_EQ(r.exit_code, 0);
}

// The bad entry stands between two good ones, so the run has to carry on past a failed checksum to
// print the GOOD line.
TEST(SfxExtract, TestModeWritesNothingAndChecksEveryEntry) {
    TempDir dir;
    zok::write::Entry bad = file_entry("BAD.TXT");
    bad.override_data_crc = true;
    bad.data_crc = 0x12345678;
    make_sfx(dir / "t.exe", {}, {{dir_entry("D"), ""}, {bad, "bytes"}, {file_entry("GOOD"), "g"}});
    std::string work = dir / "w";
    testing_support::make_dirs(work);
    RunResult r = run_sfx(dir / "t.exe", {"-t"}, work);
    // A failure follows the name directly with a tab and four blanks, not the padding of ok_line.
    // "Done" still ends the output, so only the exit code tells a caller that something failed.
    EXPECT_EQ(r.out, banner + ok_line("Testing", "D") + "\r\nTesting BAD.TXT\t    CRC FAILED" +
                         ok_line("Testing", "GOOD") + done);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(file_exists(work + "/D"));
    EXPECT_FALSE(file_exists(work + "/BAD.TXT"));
}

// Unlike in test mode, the data goes to a real file here, and the checksum is known only after the
// last byte. The file must therefore be gone afterwards, while NEXT is still extracted.
TEST(SfxExtract, FailedChecksumDeletesTheFileAndGoesOn) {
    TempDir dir;
    zok::write::Entry bad = file_entry("BAD.TXT");
    bad.override_data_crc = true;
    bad.data_crc = 0;
    make_sfx(dir / "x.exe", {}, {{bad, "bytes"}, {file_entry("NEXT"), "n"}});
    RunResult r = run_sfx(dir / "x.exe", {}, dir.path);
    EXPECT_EQ(r.out, banner + "\r\nExtracting BAD.TXT\t    CRC FAILED" + extracting("NEXT") + done);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(file_exists(dir / "BAD.TXT"));
    EXPECT_EQ(read_file(dir / "NEXT"), "n");
}

TEST(SfxExtract, StoredDataLongerThanUnpackedSizeIsCut) {
    TempDir dir;
    zok::write::Entry cut = file_entry("CUT");
    // The header claims 5 bytes while 10,000 are stored, so the two sizes in the entry disagree on
    // purpose.
    cut.override_unpacked_size = true;
    cut.unpacked_size = 5;
    std::string data(10000, 'z');
    // Replaces five bytes by five, so the length stays 10,000 and the part to be cut is all 'z'.
    data.replace(0, 5, "hello");
    cut.override_data_crc = true;
    // The checksum covers only "hello". CRC-32 starts from all ones and is complemented at the
    // end, hence the ~. An Ok line thus shows that the cut bytes did not enter the sum.
    cut.data_crc = ~zok::crc32_update(0xFFFFFFFFu, "hello", 5);
    // AFTER is found only if the reader moves on by the stored size of 10,000 and not by the 5
    // bytes it kept.
    make_sfx(dir / "x.exe", {}, {{cut, data}, {file_entry("AFTER"), "a"}});
    RunResult r = run_sfx(dir / "x.exe", {}, dir.path);
    EXPECT_EQ(r.out, banner + extracting("CUT") + extracting("AFTER") + done);
    EXPECT_EQ(read_file(dir / "CUT"), "hello");
}

// PASS comes first to show that extra_flags other than zero are not refused as such: 0xA0 leaves
// bit 6 clear and is accepted, while 0x40 sets that bit alone and is refused.
TEST(SfxExtract, UnknownVersionOrWindowEndsTheRun) {
    TempDir dir;
    zok::write::Entry old = file_entry("OLD");
    old.version_needed = 29;
    zok::write::Entry window = file_entry("WIN");
    window.extra_flags = 0x40;
    zok::write::Entry passes = file_entry("PASS");
    passes.extra_flags = 0xA0;
    for (const auto& e : {old, window}) {
        make_sfx(dir / "m.exe", {}, {{passes, "p"}, {e, "1"}, {file_entry("NEVER"), "2"}});
        RunResult r = run_sfx(dir / "m.exe", {"-t"}, dir.path);
        // The message follows the name at once and is the last output: no "Done", and no line for
        // NEVER. This differs from a failed checksum, after which the run goes on.
        EXPECT_EQ(r.out, banner + ok_line("Testing", "PASS") + "\r\nTesting " + e.name +
                             ": unknown method");
        EXPECT_EQ(r.exit_code, 1);
    }
}

TEST(SfxOverwrite, AnswersYesNoAllQuitAndUnknownKeys) {
    const std::string question = " already exists. Overwrite: Yes/No/All/Quit ";
    // The body holds the echo of each key. In "x?Y\x1bN" the keys x and ? are echoed and leave the
    // question open until Y settles it for A; ESC is likewise passed over before N settles it for
    // B. After "a", B gets a plain extracting line with no question. With no input nothing is
    // echoed, and the run ends as for "q".
    struct Case {
        const char* what;
        std::string input;
        std::string body;
        int exit_code;
        std::string a, b; // contents afterwards
    } cases[] = {
        {"yes then no", "yn",
         "\r\nExtracting A\r\nA" + question + "y  Ok\r\nExtracting B\r\nB" + question + "n", 0, "new a",
         "old b"},
        {"unknown keys ignored", "x?Y\x1bN",
         "\r\nExtracting A\r\nA" + question + "x?Y  Ok\r\nExtracting B\r\nB" + question + "\x1bN", 0,
         "new a", "old b"},
        {"all asks once", "a",
         "\r\nExtracting A\r\nA" + question + "a  Ok" + extracting("B"), 0, "new a", "new b"},
        {"quit", "q", "\r\nExtracting A\r\nA" + question + "q", 1, "old a", "old b"},
        {"end of input is quit", "", "\r\nExtracting A\r\nA" + question, 1, "old a", "old b"},
    };
    // Every case gets a new directory, because the files left by one answer would change what the
    // next case finds.
    for (const auto& c : cases) {
        TempDir dir;
        make_sfx(dir / "o.exe", {}, {{file_entry("A"), "new a"}, {file_entry("B"), "new b"}});
        write_file(dir / "A", "old a");
        write_file(dir / "B", "old b");
        RunResult r = run_sfx(dir / "o.exe", {}, dir.path, c.input);
        // Quitting ends the run with exit code 1 and without "Done"; declining a file counts as
        // success and keeps it.
        std::string tail = c.exit_code == 0 ? done : "";
        EXPECT_EQ(r.out, banner + c.body + tail) << c.what;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
        EXPECT_EQ(read_file(dir / "A"), c.a) << c.what;
        EXPECT_EQ(read_file(dir / "B"), c.b) << c.what;
    }
}

// In a solid archive later entries can refer back to earlier data, so a declined entry still has
// to be unpacked and only its output is dropped. That is why its checksum is known and reported.
TEST(SfxOverwrite, NoInSolidArchiveStillUnpacksWithoutOutput) {
    TempDir dir;
    zok::write::ArchiveOptions solid;
    solid.solid = true;
    zok::write::Entry bad = file_entry("B");
    bad.override_data_crc = true;
    bad.data_crc = 1;
    make_sfx(dir / "s.exe", solid, {{file_entry("A"), "new a"}, {bad, "new b"}, {file_entry("C"), "c"}});
    write_file(dir / "A", "old a");
    write_file(dir / "B", "old b");
    // Two keys are enough: C does not exist yet, so no question is asked for it.
    RunResult r = run_sfx(dir / "s.exe", {}, dir.path, "nn");
    const std::string question = " already exists. Overwrite: Yes/No/All/Quit ";
    EXPECT_EQ(r.out, banner + "\r\nExtracting A\r\nA" + question + "n\r\n      skipping ...  Ok" +
                         "\r\nExtracting B\r\nB" + question + "n\r\n      skipping ...\t    CRC FAILED" +
                         extracting("C") + done);
    // The failed checksum of B sets the exit code although B was declined.
    EXPECT_EQ(r.exit_code, 1);
    // Skipped entries are left alone, a failed one too since it was not written.
    EXPECT_EQ(read_file(dir / "A"), "old a");
    EXPECT_EQ(read_file(dir / "B"), "old b");
    EXPECT_EQ(read_file(dir / "C"), "c");
}

// A file that cannot be created costs only its own entry: the message replaces the Ok, the next
// entry is extracted, and the exit code remembers the failure.
TEST(SfxExtract, CannotCreateSetsErrorLevelAndGoesOn) {
    TempDir dir;
    // A file where the entry needs a directory.
    write_file(dir / "F", "a file");
    make_sfx(dir / "c.exe", {}, {{file_entry("F\\INSIDE"), "1"}, {file_entry("OK"), "2"}});
    RunResult r = run_sfx(dir / "c.exe", {}, dir.path);
    EXPECT_EQ(r.out, banner + "\r\nExtracting F/INSIDE\r\nCannot create F/INSIDE" + extracting("OK") +
                         done);
    EXPECT_EQ(r.exit_code, 1);
}

TEST(SfxNames, UnsafeNamesAreNeverWritten) {
    TempDir dir;
    // The work directory lies one level inside the temporary one, so a name that climbs out by one
    // level lands where the test can look for it.
    std::string work = dir / "inside";
    testing_support::make_dirs(work);
    // "A\..\..\ESCAPE" goes down one level and up two, so it ends beside the work directory just
    // like "..\ESCAPE". A check of the first component alone would miss it.
    const char* names[] = {"..\\ESCAPE", "A\\..\\..\\ESCAPE", "\\ABS", "C:ESCAPE", "/ROOT"};
    EntryList entries;
    for (const char* n : names) entries.push_back({file_entry(n), "evil"});
    entries.push_back({dir_entry("..\\DIR"), ""});
    entries.push_back({file_entry("SAFE"), "fine"});
    make_sfx(dir / "u.exe", {}, entries);
    RunResult r = run_sfx(dir / "u.exe", {}, work);
    EXPECT_EQ(r.exit_code, 1);
    // Looks for a fragment covering two neighbouring entries, which shows that the refusal takes
    // the place of the Ok and that the run goes on.
    EXPECT_NE(r.out.find("\r\nExtracting ../ESCAPE\r\nUnsafe name, not extracted\r\nExtracting A/../../ESCAPE"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(extracting("SAFE") + done), std::string::npos) << r.out;
    EXPECT_FALSE(file_exists(dir / "ESCAPE"));
    EXPECT_FALSE(file_exists(dir / "DIR"));
    EXPECT_FALSE(file_exists(work + "/ABS"));
    EXPECT_EQ(read_file(work + "/SAFE"), "fine");
}

TEST(SfxErrors, ReadAndWriteFailuresEndTheRun) {
    TempDir dir;
    std::string data(20000, 'd');
    struct Case {
        const char* fault;
        std::string message;
    } cases[] = {
        {"write:1", "\r\nWrite error"},
        {"short:2", "\r\nWrite error"},
        {"full:1", "\r\nWrite error"},
    };
    // One image serves all cases, since the failure is chosen at run time through ZOK_FAULT in the
    // environment.
    make_sfx(dir / "f.exe", {}, {{file_entry("BIG"), data}, {file_entry("NEVER"), "n"}},
             ZOKSFX_FAULTS_PATH);
    for (const auto& c : cases) {
        // A directory for each case keeps a BIG left by an earlier one from raising the overwrite
        // question, which would read end of input and quit.
        std::string work = dir / c.fault;
        testing_support::make_dirs(work);
        RunResult r = run_sfx(dir / "f.exe", {}, work, "", {std::string("ZOK_FAULT=") + c.fault});
        // The error message is the last output. There is no "Done", and NEVER is not reached.
        EXPECT_EQ(r.out, banner + "\r\nExtracting BIG" + c.message) << c.fault;
        EXPECT_EQ(r.exit_code, 1) << c.fault;
        EXPECT_FALSE(file_exists(work + "/NEVER")) << c.fault;
    }
}

TEST(SfxErrors, ReadErrorOnEntryData) {
    TempDir dir;
    make_sfx(dir / "f.exe", {}, {{file_entry("BIG"), std::string(9000, 'd')}}, ZOKSFX_FAULTS_PATH);
    // The search reads one window per 2,000 bytes up to the marker behind
    // the stub; then come the main header, the file header, the name and the
    // data. Try the reads around that count.
    size_t windows = read_file(ZOKSFX_FAULTS_PATH).size() / 2000 + 1;
    bool seen = false;
    // Tries up to eight read numbers and stops at the first hit. A stub of 30,000 bytes gives 16
    // windows, so reads 16 to 23 are tried.
    for (size_t n = windows; n < windows + 8 && !seen; ++n) {
        RunResult r = run_sfx(dir / "f.exe", {"-t"}, dir.path, "",
                              {"ZOK_FAULT=read:" + std::to_string(n)});
        // A failed read while searching may hide the marker or not matter;
        // a failed read of a header or of the data is a read error.
        EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << n;
        // Only an error after the entry's name has been shown counts, which means the read of its
        // data failed and not that of a header.
        if (r.out == banner + "\r\nTesting BIG\r\nRead error") {
            seen = true;
            EXPECT_EQ(r.exit_code, 1);
        }
    }
    EXPECT_TRUE(seen);
}

} // namespace
