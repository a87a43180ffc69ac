// platform_test.cpp - the operating-system layer against real files, pipes and
// a pseudo-terminal.
//
// These tests use the real system calls underneath: sparse files above 2 GiB,
// local time under a fixed TZ, a pipe on standard input, and a child process
// reading keys from a pty, so the terminal handling is checked the way a user
// meets it.
#include "platform/console.h"
#include "platform/fault_seam.h"
#include "platform/file.h"
#include "platform/hidden_line.h"
#include "platform/system.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/streams.h"
#include "tests/support/terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using platform::File;
using platform::IoStatus;
using testing_support::TempDir;

namespace {

// Gives a status as a word, so that a failed comparison prints "denied" where the enum itself
// would print only a raw value. There is no default label; a value outside the list falls through
// to "?".
std::string status_name(IoStatus s) {
    switch (s) {
    case IoStatus::ok: return "ok";
    case IoStatus::not_found: return "not_found";
    case IoStatus::exists: return "exists";
    case IoStatus::denied: return "denied";
    case IoStatus::is_directory: return "is_directory";
    case IoStatus::disk_full: return "disk_full";
    case IoStatus::io_error: return "io_error";
    case IoStatus::link_in_path: return "link_in_path";
    case IoStatus::interrupted: return "interrupted";
    }
    return "?";
}

using testing_support::current_umask;

// Sets TZ for the life of the object, so local-time results are known.
struct ScopedTimeZone {
    // Holds the change to TZ. The destructor body below undoes it by name, because a member's own
    // destructor would run after that body, too late for the reload.
    testing_support::ScopedEnvironment environment;
    explicit ScopedTimeZone(const char* zone) {
        // The C library keeps the zone it has parsed, so setting TZ alone is not enough for
        // local-time calls; the reload has to come after the set.
        environment.set("TZ", zone);
        testing_support::reload_time_zone();
    }
    // Same order as in the constructor: first the variable goes back, then the zone is read again.
    // Reversed, later tests would go on converting in this object's zone.
    ~ScopedTimeZone() {
        environment.restore();
        testing_support::reload_time_zone();
    }
};

} // namespace

// Works through the life of one file. A single handle is opened and closed again and again, and
// the text "keep" serves as evidence: it is written before the refused calls, read after them, and
// followed through the rename.
TEST(PlatformFile, CreateOpenAndRefusals) {
    TempDir dir;
    const std::string name = dir / "a.txt";
    File f;
    ASSERT_EQ(platform::file_create(name.c_str(), 0, &f), IoStatus::ok);
    size_t n = 0;
    ASSERT_EQ(platform::file_write(f, "hello", 5, &n), IoStatus::ok);
    EXPECT_EQ(n, 5u);
    platform::file_close(&f);
    // The close takes the handle by pointer because it also marks it as closed, which is what lets
    // f be reused for the next create.
    EXPECT_FALSE(platform::is_open(f));

    // file_create truncates; file_create_new never touches an existing name.
    ASSERT_EQ(platform::file_create(name.c_str(), 0, &f), IoStatus::ok);
    // Closed without a write, so the empty text read next can come only from the create having cut
    // off "hello".
    platform::file_close(&f);
    EXPECT_EQ(testing_support::read_file(name), "");
    testing_support::write_file(name, "keep");

    // The link points to "target", which does not exist. A create that followed the link would
    // bring that file into being, and the check for "target" after the loop would catch it.
    const std::string dangling = dir / "dangling";
    std::filesystem::create_symlink(dir / "target", dangling);
    const std::string sub = dir / "sub";
    ASSERT_EQ(platform::make_directory(sub.c_str()), IoStatus::ok);

    struct Case {
        const char* what;
        // A plain function pointer is enough here because the three lambdas below capture nothing.
        // They bring calls with different parameters to one shape, with the attributes fixed at 0
        // for the two that create.
        IoStatus (*call)(const std::string&, File*);
        std::string path;
        IoStatus expected;
    };
    auto create_new = [](const std::string& p, File* out) {
        return platform::file_create_new(p.c_str(), 0, out);
    };
    auto create = [](const std::string& p, File* out) {
        return platform::file_create(p.c_str(), 0, out);
    };
    auto open_read = [](const std::string& p, File* out) {
        return platform::file_open_read(p.c_str(), out);
    };
    const Case cases[] = {
        {"create_new over a file", create_new, name, IoStatus::exists},
        {"create_new over a dangling link", create_new, dangling, IoStatus::exists},
        {"create_new over a directory", create_new, sub, IoStatus::exists},
        {"create of a directory", create, sub, IoStatus::is_directory},
        {"create below a missing directory", create, dir / "none/x", IoStatus::not_found},
        {"create below a file", create, name + "/x", IoStatus::not_found},
        {"open a missing file", open_read, dir / "missing", IoStatus::not_found},
        {"open a directory", open_read, sub, IoStatus::is_directory},
    };
    for (const Case& c : cases) {
        // A fresh handle for each case, so one left open by an earlier case cannot hide a failure.
        // After a refusal it must read as not open, and file_close is then called on that unopened
        // handle too.
        File out;
        EXPECT_EQ(status_name(c.call(c.path, &out)), status_name(c.expected)) << c.what;
        EXPECT_FALSE(platform::is_open(out)) << c.what;
        platform::file_close(&out);
    }
    // The table held one refused create over this file and one create below it as if it were a
    // directory. Neither may have changed its contents.
    EXPECT_EQ(testing_support::read_file(name), "keep");
    EXPECT_FALSE(testing_support::file_exists(dir / "target"));

    ASSERT_EQ(platform::file_create_new((dir / "new").c_str(), 0, &f), IoStatus::ok);
    platform::file_close(&f);
    EXPECT_EQ(platform::make_directory(sub.c_str()), IoStatus::exists);
    // The steps from here build on each other: the rename moves the text to b.txt, the first
    // delete removes it, and the second delete finds nothing and has to say not_found.
    EXPECT_EQ(platform::file_rename(name.c_str(), (dir / "b.txt").c_str()), IoStatus::ok);
    EXPECT_EQ(testing_support::read_file(dir / "b.txt"), "keep");
    EXPECT_EQ(platform::file_delete((dir / "b.txt").c_str()), IoStatus::ok);
    EXPECT_EQ(platform::file_delete((dir / "b.txt").c_str()), IoStatus::not_found);
}

TEST(PlatformFile, AttributesGiveModeAndInfo) {
    TempDir dir;
    // The process's umask takes permission bits away from new files, so the expected modes are
    // worked out from it and not written as constants.
    const unsigned mask = current_umask();
    struct Case {
        // 0x27 is read-only (0x01) with hidden, system and archive bits added; 0x26 is the same
        // without 0x01. The pair shows that the extra bits change nothing whether or not the file
        // is read-only.
        uint8_t attributes;
        unsigned mode;
    };
    // Hidden, system and archive bits are dropped; only read-only counts.
    const Case cases[] = {{0x00, 0666}, {0x01, 0444}, {0x27, 0444}, {0x26, 0666}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.attributes));
        const std::string name = dir / ("f" + std::to_string(c.attributes));
        File f;
        ASSERT_EQ(platform::file_create_new(name.c_str(), c.attributes, &f), IoStatus::ok);
        size_t n = 0;
        // The creating handle writes even into a read-only file.
        EXPECT_EQ(platform::file_write(f, "data", 4, &n), IoStatus::ok);
        EXPECT_EQ(n, 4u);
        platform::file_close(&f);
        const unsigned mode = testing_support::file_mode(name);
        // A mode that could not be read is a special value. Without this check its low bits would
        // go into the comparison below as if they were permissions.
        ASSERT_NE(mode, testing_support::no_mode);
        // With a umask of 022, for example, 0666 becomes 0644, while 0444 stays 0444 because it
        // has no write bits to lose.
        EXPECT_EQ(mode & 0777, c.mode & ~mask);
        platform::FileInfo info;
        ASSERT_EQ(platform::file_info(name.c_str(), &info), IoStatus::ok);
        EXPECT_TRUE(info.is_regular);
        EXPECT_FALSE(info.is_directory);
        EXPECT_EQ(info.size, 4u);
        // 0200 is the owner's write bit. 0666 has it, so no attribute is expected; 0444 lacks it
        // and must come back as read-only, which closes the round trip from attribute to mode and
        // back.
        EXPECT_EQ(info.attributes, (c.mode & 0200) ? 0 : zok::dos_attr_read_only);
    }

    platform::FileInfo info;
    ASSERT_EQ(platform::file_info(dir.path.c_str(), &info), IoStatus::ok);
    EXPECT_TRUE(info.is_directory);
    // Masked, so that a directory may carry further attribute bits without failing the test.
    EXPECT_EQ(info.attributes & zok::dos_attr_directory, zok::dos_attr_directory);
    // A final link is looked at, not followed.
    std::filesystem::create_directory_symlink(dir.path, dir / "link");
    ASSERT_EQ(platform::file_info((dir / "link").c_str(), &info), IoStatus::ok);
    EXPECT_FALSE(info.is_directory);
    EXPECT_FALSE(info.is_regular);
    EXPECT_EQ(platform::file_info((dir / "missing").c_str(), &info), IoStatus::not_found);
}

TEST(PlatformFile, PositionsAboveTwoGigabytes) {
    TempDir dir;
    const std::string name = dir / "sparse";
    File f;
    ASSERT_EQ(platform::file_create(name.c_str(), 0, &f), IoStatus::ok);
    // Sixteen bytes below 4 GiB. The four bytes written there end at 0xFFFFFFF4, which still fits
    // the 32-bit positions. The seek past the end leaves a hole, so the file takes little real
    // disk space.
    const uint32_t far = 0xFFFFFFF0u;
    ASSERT_EQ(platform::file_seek(f, far), IoStatus::ok);
    size_t n = 0;
    ASSERT_EQ(platform::file_write(f, "tail", 4, &n), IoStatus::ok);
    // One byte past 2 GiB, where a signed 32-bit offset would have turned negative. Three bytes
    // written from here leave the position at 0x80000004, and the size stays as the earlier write
    // at the far end made it.
    ASSERT_EQ(platform::file_seek(f, 0x80000001u), IoStatus::ok);
    ASSERT_EQ(platform::file_write(f, "mid", 3, &n), IoStatus::ok);
    uint32_t at = 0;
    ASSERT_EQ(platform::file_tell(f, &at), IoStatus::ok);
    EXPECT_EQ(at, 0x80000004u);
    platform::file_close(&f);

    ASSERT_EQ(platform::file_open_read(name.c_str(), &f), IoStatus::ok);
    uint64_t size = 0;
    ASSERT_EQ(platform::file_size(f, &size), IoStatus::ok);
    EXPECT_EQ(size, uint64_t{far} + 4);
    char buffer[8] = {};
    ASSERT_EQ(platform::file_seek(f, far), IoStatus::ok);
    // Eight bytes are asked for and four remain, so the read is short but still ok. The next read
    // gives ok with a count of 0, which is how the end of the file is told apart from an error.
    ASSERT_EQ(platform::file_read(f, buffer, sizeof buffer, &n), IoStatus::ok);
    EXPECT_EQ(std::string(buffer, n), "tail");
    ASSERT_EQ(platform::file_read(f, buffer, sizeof buffer, &n), IoStatus::ok);
    EXPECT_EQ(n, 0u);
    // Back across the 2 GiB line by a relative move.
    ASSERT_EQ(platform::file_skip(f, -int64_t{far + 4 - 0x80000001u}), IoStatus::ok);
    ASSERT_EQ(platform::file_tell(f, &at), IoStatus::ok);
    // The position was at the end, 0xFFFFFFF4. The skip took off 0xFFFFFFF4 - 0x80000001 =
    // 0x7FFFFFF3, which lands on the first byte of "mid".
    EXPECT_EQ(at, 0x80000001u);
    ASSERT_EQ(platform::file_read(f, buffer, 3, &n), IoStatus::ok);
    EXPECT_EQ(std::string(buffer, n), "mid");
    // After "mid" the position is 0x80000004. Going back 0x90000000 would end 0x0FFFFFFC bytes
    // before the start of the file, so the move must be refused; which error it gives is left
    // open.
    EXPECT_NE(platform::file_skip(f, -int64_t{0x90000000}), IoStatus::ok);
    platform::file_close(&f);
}

// The cases go round three times: as mktime converts them, then with the
// conversions kept (filling the table, then from it). The last case shares
// its slot in the table with the first.
TEST(PlatformFile, DosTimeIsLocalTime) {
    // Central European time: one hour ahead of UTC in winter, two in summer.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // A local date and time beside the UTC seconds it stands for. Noon on 2021-07-01 is summer
    // time, so its epoch is that of 10:00 UTC, while noon on 2000-01-01 is that of 11:00 UTC.
    struct Case {
        int year, month, day, hour, minute, second;
        int64_t epoch;
    };
    const Case cases[] = {
        {2000, 1, 1, 12, 0, 0, 946724400},
        {2021, 7, 1, 12, 0, 0, 1625133600},
        {1980, 1, 1, 1, 0, 0, 315532800},
        {2107, 12, 31, 23, 59, 58, 4354815598},
        {1999, 12, 31, 23, 59, 58, 946681198},
        {2001, 2, 1, 0, 8, 0, 980982480},
    };
    TempDir dir;
    const std::string name = dir / "timed";
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            // True once, for the first case of the second round. The first round has then run
            // wholly without kept conversions, and nothing here switches them off afterwards, so
            // the third round meets a table already in use.
            if (round == 1 && &c == cases) platform::keep_dos_time_conversions();
            SCOPED_TRACE(c.epoch);
            SCOPED_TRACE(round);
            // Hours sit above bit 11, minutes above bit 5, and seconds are halved to fit five
            // bits. Noon is 12 << 11 = 0x6000; 23:59:58 ends in 58 / 2 = 29.
            uint16_t time_word = static_cast<uint16_t>(c.hour << 11 | c.minute << 5 | c.second / 2);
            // Years count from 1980 and sit above bit 9, months above bit 5. For 2021-07-01 that
            // is 41 << 9 | 7 << 5 | 1 = 0x52E1. Seven bits of year reach 1980 + 127 = 2107, the
            // latest year in the table.
            uint16_t date_word = static_cast<uint16_t>((c.year - 1980) << 9 | c.month << 5 | c.day);
            File f;
            ASSERT_EQ(platform::file_create(name.c_str(), 0, &f), IoStatus::ok);
            // The time is set through the open handle, and the checks below read it by name after
            // the close, so closing must not stamp the file anew.
            ASSERT_EQ(platform::file_set_dos_time(f, time_word, date_word), IoStatus::ok);
            platform::file_close(&f);
            ASSERT_TRUE(testing_support::file_exists(name));
            EXPECT_EQ(testing_support::file_time(name), c.epoch);
            EXPECT_EQ(testing_support::file_access_time(name), c.epoch);

            uint16_t t = 0, d = 0;
            // The opposite direction: the seconds expected above must give back exactly the two
            // words that were packed from the local date.
            platform::unix_to_dos_time(c.epoch, &t, &d);
            EXPECT_EQ(t, time_word);
            EXPECT_EQ(d, date_word);
            // Odd seconds fall to the even second below: 2-second resolution.
            platform::unix_to_dos_time(c.epoch + 1, &t, &d);
            EXPECT_EQ(t, time_word);
            platform::FileInfo info;
            // Reads the time back from the file itself, so the stored stamp and the conversion to
            // DOS words are tested together.
            ASSERT_EQ(platform::file_info(name.c_str(), &info), IoStatus::ok);
            EXPECT_EQ(info.dos_time, time_word);
            EXPECT_EQ(info.dos_date, date_word);
        }
    }
}

TEST(PlatformFile, DosTimeClampsToItsRange) {
    // With local time equal to UTC, the limits of the DOS range fall on fixed epoch values that
    // can be written into the table.
    ScopedTimeZone zone("UTC0");
    // Year 0 of the count, month 1, day 1: the date word for 1980-01-01 is 33, not 0, because
    // months and days start at 1.
    const uint16_t min_date = 1 << 5 | 1, min_time = 0;
    // The largest date and time the words can hold as a real moment: 2107-12-31 (0xFF9F) at
    // 23:59:58 (0xBF7D). The second is even because the word stores it halved.
    const uint16_t max_date = 127 << 9 | 12 << 5 | 31, max_time = 23 << 11 | 59 << 5 | 29;
    struct Case {
        // Both ends of int64_t are in the table, so the range check has to come before any
        // arithmetic that could overflow. The 3661 case is 1 h 1 min 1 s past the start, and its
        // odd second falls to 0.
        int64_t seconds;
        uint16_t time_word, date_word;
    };
    const Case cases[] = {
        {INT64_MIN, min_time, min_date},
        {-1, min_time, min_date},
        {315532799, min_time, min_date},           // 1979-12-31 23:59:59
        {315532800, min_time, min_date},           // 1980-01-01 00:00:00 itself
        {315532800 + 3661, 1 << 11 | 1 << 5 | 0, min_date},
        {4354819199, max_time, max_date},          // 2107-12-31 23:59:59
        {4354819200, max_time, max_date},          // 2108-01-01
        {INT64_MAX, max_time, max_date},
    };
    for (const Case& c : cases) {
        // Neither word is expected to be 1 in any case, so a call that left its outputs untouched
        // would fail.
        uint16_t t = 1, d = 1;
        platform::unix_to_dos_time(c.seconds, &t, &d);
        EXPECT_EQ(t, c.time_word) << c.seconds;
        EXPECT_EQ(d, c.date_word) << c.seconds;
    }
}

TEST(PlatformFile, CreateAnewReplacesTheNameNeverWhatItPointsTo) {
    TempDir dir;
    testing_support::write_file(dir / "target", "keep me");
    struct Case {
        const char* what;
        // Puts something at the name before the call under test. The second argument is the file
        // with "keep me", which only the link case uses.
        void (*make)(const std::string& name, const std::string& target);
        IoStatus status;
    };
    const Case cases[] = {
        {"nothing there", [](const std::string&, const std::string&) {}, IoStatus::ok},
        {"a writable file",
         [](const std::string& n, const std::string&) { testing_support::write_file(n, "old"); },
         IoStatus::ok},
        {"a link to a file",
         [](const std::string& n, const std::string& t) { std::filesystem::create_symlink(t, n); },
         IoStatus::ok},
        {"a dangling link",
         [](const std::string& n, const std::string&) { std::filesystem::create_symlink("/nowhere/x", n); },
         IoStatus::ok},
        {"a directory", [](const std::string& n, const std::string&) { std::filesystem::create_directory(n); },
         IoStatus::is_directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = dir / "name";
        c.make(name, dir / "target");
        File f;
        // Asks for a read-only file and yet writes through the handle below: the mode holds for
        // later opens, not for the handle that made the file.
        IoStatus status = platform::file_create_anew(name.c_str(), zok::dos_attr_read_only, &f);
        EXPECT_EQ(status_name(status), status_name(c.status));
        // The directory case stops here. Its handle was not opened, so there is nothing to write
        // or close.
        if (c.status == IoStatus::ok) {
            size_t written = 0;
            EXPECT_EQ(platform::file_write(f, "new", 3, &written), IoStatus::ok);
            platform::file_close(&f);
            std::error_code ec;
            // symlink_status looks at the name itself. Plain is_regular_file on the path would
            // follow a link and accept one left in place.
            ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(name, ec)));
            EXPECT_EQ(testing_support::file_mode(name) & 0777, 0444u & ~current_umask());
            EXPECT_EQ(testing_support::read_file(name), "new");
        }
        // All cases share one name, so it is cleared for the next. For a link this removes the
        // link and not its target, and the directory can go because it is empty.
        std::filesystem::remove(name);
        // Had the create gone through the link, the target would now say "new" or be empty.
        EXPECT_EQ(testing_support::read_file(dir / "target"), "keep me");
    }
}

TEST(PlatformFile, ParentDirectoriesAndFullReads) {
    TempDir dir;
    // Every parent is made, left to right; the last component is not.
    std::string path = dir.path + "/a/b//c/file";
    EXPECT_EQ(platform::make_parent_directories(path.c_str()), IoStatus::ok);
    // The doubled slash in the path counts as one separator, so the result is a/b/c with no odd
    // level between b and c.
    EXPECT_TRUE(std::filesystem::is_directory(dir.path + "/a/b/c"));
    EXPECT_FALSE(testing_support::file_exists(path));
    EXPECT_EQ(platform::make_parent_directories(path.c_str()), IoStatus::ok);  // exist already
    // A file standing where a directory belongs is reported.
    testing_support::write_file(dir.path + "/f", "x");
    EXPECT_EQ(status_name(platform::make_parent_directories((dir.path + "/f/g/h").c_str())),
              "not_found");

    // A read through a pipe comes in pieces; file_read_full waits for all.
    testing_support::Pipe pipe;
    ASSERT_TRUE(testing_support::open_pipe(pipe));
    // The first three bytes are in the pipe before the child exists, so the reader is sure to meet
    // a piece shorter than the six it asks for.
    ASSERT_TRUE(testing_support::write_all(pipe.write_end, "abc"));
    testing_support::Child writer;
    // Taken in the parent. Inside the child the same call would give the child's own number, and
    // it would wait for itself.
    const int reader = testing_support::process_id();
    ASSERT_TRUE(testing_support::start_function(writer, [&] {
        // The rest once the reader waits for it, after the first piece.
        testing_support::wait_until_sleeping(reader);
        // _Exit leaves at once, without the exit handlers and stream flushes that belong to the
        // test program the child was copied from.
        std::_Exit(testing_support::write_all(pipe.write_end, "defg") ? 0 : 1);
    }));
    // A pipe reports its end only when no write end is open. If the parent kept its own, the
    // second read would wait forever after "g".
    testing_support::close_end(pipe.write_end);
    // The descriptor passes to f, and the -1 below makes pipe forget it, so that one owner is left
    // to close it.
    File f{pipe.read_end};
    pipe.read_end = -1;
    char buffer[16] = {};
    size_t got = 0;
    // Six bytes need both pieces: "abc" from before and "def" from the child. The seventh byte,
    // "g", stays in the pipe for the next call.
    EXPECT_EQ(platform::file_read_full(f, buffer, 6, &got), IoStatus::ok);
    EXPECT_EQ(std::string(buffer, got), "abcdef");
    // At the end of input a short count comes with ok; the caller learns of the end from getting 1
    // byte where 6 were asked for.
    EXPECT_EQ(platform::file_read_full(f, buffer, 6, &got), IoStatus::ok);
    EXPECT_EQ(std::string(buffer, got), "g");  // the end of the file
    platform::file_close(&f);
    testing_support::wait_for_end(writer);
}

TEST(PlatformFile, ListDirectoryInByteOrder) {
    TempDir dir;
    const char* names[] = {"b", "B", "a", "\xC3\xA9", "_", "10", "9", "a.b", "a b"};
    for (const char* name : names) testing_support::write_file(dir / name, "");
    testing_support::make_dirs(dir / "dir");
    std::vector<std::string> seen;
    // The context pointer carries the vector through a plain callback. push_back makes a
    // std::string of the name, so the name need not outlive the call.
    auto visit = [](void* context, const char* name) {
        static_cast<std::vector<std::string>*>(context)->push_back(name);
    };
    ASSERT_EQ(platform::list_directory(dir.path.c_str(), visit, &seen), IoStatus::ok);
    // Order by unsigned byte value: "10" before "9" because '1' is less than '9', capitals before
    // '_' before small letters, and "a b" (0x20) before "a.b" (0x2E). The name starting with 0xC3
    // comes last; compared as signed char it would come first. The entries "." and ".." are not
    // listed.
    const std::vector<std::string> expected = {"10", "9", "B", "_", "a", "a b", "a.b",
                                               "b", "dir", "\xC3\xA9"};
    EXPECT_EQ(seen, expected);
    seen.clear();
    // The same visitor is used on a missing directory: the call must fail without having visited a
    // name.
    EXPECT_EQ(platform::list_directory((dir / "none").c_str(), visit, &seen),
              IoStatus::not_found);
    EXPECT_TRUE(seen.empty());
}

TEST(PlatformSystem, OwnPathAndVersion) {
    char buffer[4096];
    ASSERT_TRUE(platform::own_path("ignored", buffer, sizeof buffer));
    // On Linux this link names the running program's file, which gives an answer independent of
    // the text passed as the first argument.
    const std::string expected = std::filesystem::read_symlink("/proc/self/exe").string();
    const size_t n = expected.size();
    ASSERT_GT(n, 0u);
    EXPECT_STREQ(buffer, expected.c_str());
    // Capacity must hold the terminating zero too.
    EXPECT_FALSE(platform::own_path("ignored", buffer, static_cast<size_t>(n)));
    // The smallest capacity that works: n characters and the terminating zero. One less was
    // refused just above.
    EXPECT_TRUE(platform::own_path("ignored", buffer, static_cast<size_t>(n) + 1));
}

// A process kept to one processor is told one, however many the machine
// has; in a child, so that the test program keeps its own.
TEST(PlatformSystem, UsableProcessorsFollowTheAffinityMask) {
    const int all = platform::usable_processors();
    EXPECT_GE(all, 1);
    testing_support::Child child;
    ASSERT_TRUE(testing_support::start_function(child, [] {
        // Exit code 3 says the mask could not be set, 4 that it was set but the count did not
        // follow it, so the status printed on failure tells the two apart.
        if (!testing_support::keep_to_processors(1)) std::_Exit(3);
        std::_Exit(platform::usable_processors() == 1 ? 0 : 4);
    }));
    const testing_support::ChildEnd end = testing_support::wait_for_end(child);
    EXPECT_TRUE(testing_support::exited_with(end, 0)) << end;
}

TEST(PlatformSystem, ControlGroupQuotasCountInWholeProcessors) {
    // A quota divided by its period, rounded up: 150000 / 100000 is 1.5 and gives 2, while 50000 /
    // 100000 still gives 1. A result of 0 stands for no usable limit, and covers a negative or
    // zero quota and a zero period, which must not be divided by.
    struct Case {
        long long quota, period;
        int processors;
    } cases[] = {
        {200000, 100000, 2}, {150000, 100000, 2}, {50000, 100000, 1}, {100000, 100000, 1},
        {-1, 100000, 0},     {0, 100000, 0},      {100000, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::processors_of_quota(c.quota, c.period), c.processors)
            << c.quota << "/" << c.period;
    // The same rule applied to text holding a quota and a period, with or without a line feed:
    // "250000 100000" is 2.5 and gives 3. The word "max", empty text, other words and a quota
    // without its period give 0.
    struct Text {
        const char* cpu_max;
        int processors;
    } texts[] = {
        {"max 100000\n", 0}, {"250000 100000\n", 3}, {"100000 100000", 1},
        {"50000 100000\n", 1}, {"", 0},             {"garbage", 0}, {"100000\n", 0},
    };
    for (const Text& t : texts) EXPECT_EQ(platform::processors_of_cpu_max(t.cpu_max), t.processors) << t.cpu_max;
}

// ---- fault seam -----------------------------------------------------------

class PlatformFaultSeam : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, so a fault set in one test cannot reach the next one's
    // reads and writes.
    void TearDown() override {
        testing_support::unset_env("ZOK_FAULT");
        platform::fault_seam_reset();
    }
    // The reset follows the change of environment so that the new setting takes effect. Counting
    // starts again too: in WriteFaults the second write of each case is number 2, however many
    // writes came before.
    void use(const char* fault) {
        testing_support::set_env("ZOK_FAULT", fault);
        platform::fault_seam_reset();
    }
};

TEST_F(PlatformFaultSeam, ReadFailsOnce) {
    TempDir dir;
    testing_support::write_file(dir / "in", "abcdef");
    use("read:2");
    File f;
    ASSERT_EQ(platform::file_open_read((dir / "in").c_str(), &f), IoStatus::ok);
    char buffer[2];
    size_t got = 9;
    EXPECT_EQ(platform::file_read(f, buffer, 2, &got), IoStatus::ok);
    EXPECT_EQ(got, 2u);
    // The second read after use() is the one that fails. It must also bring the count down from
    // the earlier 2 to 0, so a caller that looks only at the count sees no stale bytes.
    EXPECT_EQ(platform::file_read(f, buffer, 2, &got), IoStatus::io_error);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(platform::file_read(f, buffer, 2, &got), IoStatus::ok);
    EXPECT_EQ(std::string(buffer, got), "cd");  // the failed read consumed nothing
    platform::file_close(&f);
}

TEST_F(PlatformFaultSeam, WriteFaults) {
    // What one ten-byte write should return and how many bytes it should report. The reported
    // counts of a row add up to its file_size, for instance 10 + 5 + 10 + 10 = 35 for "short:2".
    struct Step {
        IoStatus status;
        size_t written;
    };
    struct Case {
        const char* fault;
        Step steps[4];
        size_t file_size;
    };
    const IoStatus ok = IoStatus::ok, full = IoStatus::disk_full, failed = IoStatus::io_error;
    // The number counts writes from 1. "write" fails once, "short" stores half and still returns
    // ok, and "full" stays in force from its write onwards. A fault for reads, a number of 0 and a
    // number with a letter after it leave writes alone.
    const Case cases[] = {
        {"write:2", {{ok, 10}, {failed, 0}, {ok, 10}, {ok, 10}}, 30},
        {"short:2", {{ok, 10}, {ok, 5}, {ok, 10}, {ok, 10}}, 35},
        {"full:3", {{ok, 10}, {ok, 10}, {full, 0}, {full, 0}}, 20},
        {"read:1", {{ok, 10}, {ok, 10}, {ok, 10}, {ok, 10}}, 40},
        {"write:0", {{ok, 10}, {ok, 10}, {ok, 10}, {ok, 10}}, 40},
        {"write:2x", {{ok, 10}, {ok, 10}, {ok, 10}, {ok, 10}}, 40},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        use(c.fault);
        const std::string name = dir / "out";
        File f;
        // Cuts the file back to nothing for each case, so the size at the end counts this case's
        // four writes alone.
        ASSERT_EQ(platform::file_create(name.c_str(), 0, &f), IoStatus::ok);
        for (const Step& step : c.steps) {
            // A starting value that no step expects, so a failing write has to set the count to 0
            // itself.
            size_t written = 99;
            EXPECT_EQ(status_name(platform::file_write(f, "0123456789", 10, &written)),
                      status_name(step.status));
            EXPECT_EQ(written, step.written);
        }
        platform::file_close(&f);
        EXPECT_EQ(testing_support::read_file(name).size(), c.file_size);
    }
}

// ---- console over pipes ----------------------------------------------------

namespace {

using testing_support::CapturedStdout;
using testing_support::PipedStdin;

// Reads exactly count keys and does not stop at the end of input, so a case can check that the end
// is reported again on further calls.
std::vector<int> read_keys(size_t count, bool echo) {
    std::vector<int> keys;
    for (size_t i = 0; i < count; ++i) keys.push_back(platform::console_key(echo));
    return keys;
}

} // namespace

TEST(PlatformConsolePipe, KeysFromAPipe) {
    const int end = platform::key_end_of_input;
    struct Case {
        std::string input;
        std::vector<int> keys;  // read until the list ends
    };
    // A zero byte announces an extended key, and the byte after it is added to 256: 'H' is 72 and
    // gives 328. A zero with nothing after it is the end of input. 0xFF must come out as 255, not
    // as a negative value. Strings holding zero bytes carry their length, since the literal alone
    // would stop at the first zero.
    const Case cases[] = {
        {"aY\r", {'a', 'Y', 13, end, end, end}},
        {std::string("\0H\0P\0;\0D", 8), {328, 336, 315, 324, end}},
        // No escape sequences on a pipe: ESC is a key like any other.
        {"\x1b[A", {27, '[', 'A', end}},
        {std::string("\0\x03\xff", 3), {256 + 3, 255, end}},
        {std::string("x\0", 2), {'x', end, end}},
        {"", {end, end}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        PipedStdin in(c.input);
        ASSERT_TRUE(in.ok);
        EXPECT_EQ(read_keys(c.keys.size(), false), c.keys);
    }
}

TEST(PlatformConsolePipe, EchoWritesOrdinaryKeysOnly) {
    // Seven bytes make five keys, because each zero byte joins with the one after it; the sixth
    // read meets the end. The extended keys and the end leave no trace in the output, and CR is
    // echoed without a line feed.
    PipedStdin in(std::string("a\0Hb\r\0;", 7));
    CapturedStdout out;
    std::vector<int> keys = read_keys(6, true);
    std::string echoed = out.take();
    EXPECT_EQ(keys, (std::vector<int>{'a', 328, 'b', 13, 315, platform::key_end_of_input}));
    EXPECT_EQ(echoed, "ab\r");
}

TEST(PlatformConsolePipe, HiddenLinesEndAndShowAsTheOptionsSay) {
    using platform::HiddenLineEnd;
    struct Case {
        const char* what;
        std::string input;
        // Counts characters without the terminating zero, so the buffer must have room for one
        // more.
        size_t max_length;
        bool stub_style;  // stars, ends when full, extended keys count
        std::string line;
        HiddenLineEnd end;
        bool too_long;
        std::string shown;
    };
    // In the first case two stars appear, the backspace wipes one by stepping back, writing a
    // space and stepping back again, and 'c' adds a star. The extended 'H' is 256 + 72, whose low
    // byte is the letter H. When a line is full, either it ends there, or later keys are dropped
    // and too_long is set.
    const Case cases[] = {
        {"Enter ends; backspace takes one back", "ab\bc\r", 8, true, "ac", HiddenLineEnd::enter,
         false, "**\b \b*"},
        {"a line feed ends a piped line", "pw\nrest", 8, false, "pw", HiddenLineEnd::enter, false,
         ""},
        {"backspace on nothing shows nothing", "\b\bx\r", 8, true, "x", HiddenLineEnd::enter,
         false, "*"},
        {"the stub's line ends by itself when full", "abcdef", 3, true, "abc",
         HiddenLineEnd::full, false, "***"},
        {"otherwise further keys are dropped and counted", "abcdef\r", 3, false, "abc",
         HiddenLineEnd::enter, true, ""},
        {"an extended key is its low byte for the stub", std::string("\0Hz\r", 4), 8, true,
         "Hz", HiddenLineEnd::enter, false, "**"},
        {"and passed over otherwise", std::string("\0Hz\r", 4), 8, false, "z",
         HiddenLineEnd::enter, false, ""},
        {"end of input ends the line", "ab", 8, false, "ab", HiddenLineEnd::end_of_input, false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipedStdin in(c.input);
        CapturedStdout out;
        platform::HiddenLineOptions options;
        options.max_length = c.max_length;
        // One flag of the table sets three options together, so the cases cover these two
        // combinations and not the mixed ones.
        options.end_when_full = c.stub_style;
        options.show_stars = c.stub_style;
        options.extended_keys_count = c.stub_style;
        char buffer[16];
        // Filled with a letter so that the terminating zero must come from read_hidden_line; a
        // zeroed buffer would hide a missing one.
        memset(buffer, 'x', sizeof buffer);
        platform::HiddenLine line = platform::read_hidden_line(buffer, options);
        std::string shown = out.take();
        EXPECT_EQ(std::string(buffer), c.line);
        EXPECT_EQ(line.length, c.line.size());
        EXPECT_EQ(line.end, c.end);
        EXPECT_EQ(line.too_long, c.too_long);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(PlatformConsolePipe, CtrlCEndsTheProgramAsAnInterrupt) {
    // gtest runs the statement in a child process and looks at how that child ended. Byte 3 is
    // Ctrl-C; if it came back as an ordinary key, _Exit(0) would follow and the test would fail.
    EXPECT_EXIT(
        {
            PipedStdin in("\x03z");
            platform::console_key(true);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

// ---- console on a pseudo-terminal -----------------------------------------

namespace {

// Shares the pipe with the key values, so it lies outside both the byte range 0 to 255 and the
// extended keys from 256 up.
constexpr int ready_mark = -100;

// Reads one int the child reported; false when none came.
bool read_int(int fd, int* value) { return testing_support::read_exactly(fd, value, sizeof *value); }

// Sends the int as raw bytes in memory order. That works because both ends of the pipe are the
// same program on the same machine.
void write_int(int fd, int value) {
    testing_support::write_all(fd, std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

// Child side: reports ready_mark before each key and the key after it, until
// 'q' or end of input; then 1 when the terminal settings are unchanged.
[[noreturn]] void key_reader_child(int report) {
    // Taken before the first console_key, which is what changes the settings; taken later, it
    // could record raw mode as the normal state.
    testing_support::TerminalModes before = testing_support::terminal_modes(0);
    if (!before.valid) std::_Exit(2);
    for (;;) {
        // The mark goes out before the key is asked for, so it does not yet prove that the
        // terminal is raw; the tests wait for that separately.
        write_int(report, ready_mark);
        int key = platform::console_key(false);
        // The key is reported before the test for the end, so 'q' itself reaches the parent,
        // followed by the verdict on the settings in place of another mark.
        write_int(report, key);
        if (key == 'q' || key == platform::key_end_of_input) break;
    }
    testing_support::TerminalModes after = testing_support::terminal_modes(0);
    if (!after.valid) std::_Exit(2);
    write_int(report, testing_support::same_modes(before, after) ? 1 : 0);
    std::_Exit(0);
}

// key_reader_child on a pseudo-terminal of its own, reporting on a pipe.
struct PtyChild {
    testing_support::Terminal t;
    testing_support::Pipe report;

    // The two processes each close the pipe end they do not use. With the parent's write end gone,
    // read_int returns false if the child dies, where it would otherwise wait without end. A pipe
    // that cannot be opened leaves no child, and started() then says so.
    PtyChild() {
        if (!testing_support::open_pipe(report)) return;
        testing_support::start_function_on_terminal(t, [this] {
            testing_support::close_end(report.read_end);
            key_reader_child(report.write_end);
        });
        testing_support::close_end(report.write_end);
    }
    bool started() const { return t.child.pid > 0 && report.read_end >= 0; }
    void send(const std::string& bytes) { testing_support::type_on_terminal(t, bytes); }
    // Reads what the terminal sends (nothing, in raw mode) until it hangs up,
    // then waits for the child.
    testing_support::ChildEnd finish() { return testing_support::finish_terminal(t); }
};

} // namespace

TEST(PlatformConsolePty, EscapeSequencesBecomeExtendedKeys) {
    struct Case {
        std::string bytes;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"\x1b[A", {platform::key_up}},
        {"\x1b[B", {platform::key_down}},
        {"\x1bOD", {platform::key_left}},
        {"\x1b[C", {platform::key_right}},
        {"\x1bOP", {platform::key_f1}},
        {"\x1b[11~", {platform::key_f1}},
        {"\x1b[15~", {platform::key_f1 + 4}},
        {"\x1b[17~", {platform::key_f1 + 5}},
        {"\x1b[21~", {platform::key_f1 + 9}},
        {"\x1b[3~", {platform::key_delete}},
        {"\x1b[2~", {platform::key_insert}},
        {"\x1b[1~", {platform::key_home}},
        {"\x1b[F", {platform::key_end}},
        {"\x1b[5~", {256 + 73}},
        {"\x1b", {27}},                              // a lone ESC, then silence
        {"\x1b\x1b[B", {27, platform::key_down}},    // ESC, then a sequence
        {"\x1b[1;5Ax", {'x'}},                       // unknown sequence swallowed
        {"\x1b[99~y", {'y'}},
        {"\r", {13}},                                // Enter is CR, as on the PC
        {"\x7f", {8}},                               // the erase key is Backspace
        {"q", {'q'}},
    };
    // One child serves the whole table, so a case must use up its own bytes. A surplus key would
    // turn up as the first key of the next case. The 'q' has to stay last, because it ends the
    // child's loop.
    PtyChild child;
    ASSERT_TRUE(child.started());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        int value = 0;
        ASSERT_TRUE(read_int(child.report.read_end, &value));
        ASSERT_EQ(value, ready_mark);
        // Until the terminal is raw it would gather input into lines and act on the erase key
        // itself, so bytes typed too early would not reach console_key as they were sent.
        ASSERT_TRUE(testing_support::wait_for_raw_mode(child.t));
        child.send(c.bytes);
        std::vector<int> keys;
        // A case with two keys has another ready mark between them, which is passed over. The loop
        // also keeps a lone ESC apart from what follows: the next case types nothing until 27 has
        // been reported.
        while (keys.size() < c.keys.size()) {
            ASSERT_TRUE(read_int(child.report.read_end, &value));
            if (value != ready_mark) keys.push_back(value);
        }
        EXPECT_EQ(keys, c.keys);
    }
    // After 'q' the child sends this one number and no further mark: 1 when its settings before
    // and after match.
    int unchanged = 0;
    ASSERT_TRUE(read_int(child.report.read_end, &unchanged));
    EXPECT_EQ(unchanged, 1) << "terminal settings differ after reading keys";
    testing_support::ChildEnd end = child.finish();
    EXPECT_TRUE(testing_support::exited_with(end, 0)) << end;
}

TEST(PlatformConsolePty, InterruptsRestoreTheTerminal) {
    struct Case {
        const char* what;
        const char* key;   // typed, or nullptr to send the signal instead
        int signal;
    };
    const Case cases[] = {
        {"Ctrl-C typed", "\x03", SIGINT},
        {"SIGINT sent", nullptr, SIGINT},
        {"SIGTERM sent", nullptr, SIGTERM},
        {"SIGHUP sent", nullptr, SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new child and terminal for each case, since each case kills its child.
        PtyChild child;
        ASSERT_TRUE(child.started());
        const testing_support::TerminalModes& before = child.t.initial;
        // Demands line mode at the start. If the terminal were raw from the beginning, waiting for
        // raw mode and comparing the settings afterwards would prove nothing.
        ASSERT_TRUE(before.valid && before.canonical);
        int value = 0;
        ASSERT_TRUE(read_int(child.report.read_end, &value));
        // Makes sure the signal arrives while the settings are changed; sent earlier, there would
        // be nothing to restore.
        ASSERT_TRUE(testing_support::wait_for_raw_mode(child.t));
        if (c.key) child.send(c.key);
        else testing_support::send_signal(child.t.child, c.signal);
        testing_support::ChildEnd end = child.finish();
        // The child must have been killed by a signal. A child that restored the terminal and then
        // exited normally has signal 0 and fails here.
        ASSERT_TRUE(end.ended && end.signal != 0) << end;
        EXPECT_EQ(end.signal, c.signal);
        // Asked through the master side, which the test still holds after the child and its side
        // of the terminal are gone.
        testing_support::TerminalModes after = testing_support::terminal_modes(child.t.master);
        ASSERT_TRUE(after.valid);
        EXPECT_TRUE(testing_support::same_modes(before, after));
    }
}
