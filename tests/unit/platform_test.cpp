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

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using platform::File;
using platform::IoStatus;
using testing_support::TempDir;

namespace {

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
    }
    return "?";
}

mode_t current_umask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Sets TZ for the life of the object, so local-time results are known.
struct ScopedTimeZone {
    std::string old;
    bool had_old;
    explicit ScopedTimeZone(const char* zone) {
        const char* value = getenv("TZ");
        had_old = value != nullptr;
        if (had_old) old = value;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_old) setenv("TZ", old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
};

} // namespace

TEST(PlatformFile, CreateOpenAndRefusals) {
    TempDir dir;
    const std::string name = dir / "a.txt";
    File f;
    ASSERT_EQ(platform::file_create(name.c_str(), 0, &f), IoStatus::ok);
    size_t n = 0;
    ASSERT_EQ(platform::file_write(f, "hello", 5, &n), IoStatus::ok);
    EXPECT_EQ(n, 5u);
    platform::file_close(&f);
    EXPECT_FALSE(platform::is_open(f));

    // file_create truncates; file_create_new never touches an existing name.
    ASSERT_EQ(platform::file_create(name.c_str(), 0, &f), IoStatus::ok);
    platform::file_close(&f);
    EXPECT_EQ(testing_support::read_file(name), "");
    testing_support::write_file(name, "keep");

    const std::string dangling = dir / "dangling";
    ASSERT_EQ(symlink((dir / "target").c_str(), dangling.c_str()), 0);
    const std::string sub = dir / "sub";
    ASSERT_EQ(platform::make_directory(sub.c_str()), IoStatus::ok);

    struct Case {
        const char* what;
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
        File out;
        EXPECT_EQ(status_name(c.call(c.path, &out)), status_name(c.expected)) << c.what;
        EXPECT_FALSE(platform::is_open(out)) << c.what;
        platform::file_close(&out);
    }
    EXPECT_EQ(testing_support::read_file(name), "keep");
    EXPECT_FALSE(testing_support::file_exists(dir / "target"));

    ASSERT_EQ(platform::file_create_new((dir / "new").c_str(), 0, &f), IoStatus::ok);
    platform::file_close(&f);
    EXPECT_EQ(platform::make_directory(sub.c_str()), IoStatus::exists);
    EXPECT_EQ(platform::file_rename(name.c_str(), (dir / "b.txt").c_str()), IoStatus::ok);
    EXPECT_EQ(testing_support::read_file(dir / "b.txt"), "keep");
    EXPECT_EQ(platform::file_delete((dir / "b.txt").c_str()), IoStatus::ok);
    EXPECT_EQ(platform::file_delete((dir / "b.txt").c_str()), IoStatus::not_found);
}

TEST(PlatformFile, AttributesGiveModeAndInfo) {
    TempDir dir;
    const mode_t mask = current_umask();
    struct Case {
        uint8_t attributes;
        mode_t mode;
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
        struct stat st;
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode & ~mask);
        platform::FileInfo info;
        ASSERT_EQ(platform::file_info(name.c_str(), &info), IoStatus::ok);
        EXPECT_TRUE(info.is_regular);
        EXPECT_FALSE(info.is_directory);
        EXPECT_EQ(info.size, 4u);
        EXPECT_EQ(info.attributes, (c.mode & 0200) ? 0 : zok::dos_attr_read_only);
    }

    platform::FileInfo info;
    ASSERT_EQ(platform::file_info(dir.path.c_str(), &info), IoStatus::ok);
    EXPECT_TRUE(info.is_directory);
    EXPECT_EQ(info.attributes & zok::dos_attr_directory, zok::dos_attr_directory);
    // A final link is looked at, not followed.
    ASSERT_EQ(symlink(dir.path.c_str(), (dir / "link").c_str()), 0);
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
    const uint32_t far = 0xFFFFFFF0u;
    ASSERT_EQ(platform::file_seek(f, far), IoStatus::ok);
    size_t n = 0;
    ASSERT_EQ(platform::file_write(f, "tail", 4, &n), IoStatus::ok);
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
    ASSERT_EQ(platform::file_read(f, buffer, sizeof buffer, &n), IoStatus::ok);
    EXPECT_EQ(std::string(buffer, n), "tail");
    ASSERT_EQ(platform::file_read(f, buffer, sizeof buffer, &n), IoStatus::ok);
    EXPECT_EQ(n, 0u);
    // Back across the 2 GiB line by a relative move.
    ASSERT_EQ(platform::file_skip(f, -int64_t{far + 4 - 0x80000001u}), IoStatus::ok);
    ASSERT_EQ(platform::file_tell(f, &at), IoStatus::ok);
    EXPECT_EQ(at, 0x80000001u);
    ASSERT_EQ(platform::file_read(f, buffer, 3, &n), IoStatus::ok);
    EXPECT_EQ(std::string(buffer, n), "mid");
    EXPECT_NE(platform::file_skip(f, -int64_t{0x90000000}), IoStatus::ok);
    platform::file_close(&f);
}

TEST(PlatformFile, DosTimeIsLocalTime) {
    // Central European time: one hour ahead of UTC in winter, two in summer.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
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
    };
    TempDir dir;
    const std::string name = dir / "timed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.epoch);
        uint16_t time_word = static_cast<uint16_t>(c.hour << 11 | c.minute << 5 | c.second / 2);
        uint16_t date_word = static_cast<uint16_t>((c.year - 1980) << 9 | c.month << 5 | c.day);
        File f;
        ASSERT_EQ(platform::file_create(name.c_str(), 0, &f), IoStatus::ok);
        ASSERT_EQ(platform::file_set_dos_time(f, time_word, date_word), IoStatus::ok);
        platform::file_close(&f);
        struct stat st;
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(static_cast<int64_t>(st.st_mtime), c.epoch);
        EXPECT_EQ(static_cast<int64_t>(st.st_atime), c.epoch);

        uint16_t t = 0, d = 0;
        platform::unix_to_dos_time(c.epoch, &t, &d);
        EXPECT_EQ(t, time_word);
        EXPECT_EQ(d, date_word);
        // Odd seconds fall to the even second below: 2-second resolution.
        platform::unix_to_dos_time(c.epoch + 1, &t, &d);
        EXPECT_EQ(t, time_word);
        platform::FileInfo info;
        ASSERT_EQ(platform::file_info(name.c_str(), &info), IoStatus::ok);
        EXPECT_EQ(info.dos_time, time_word);
        EXPECT_EQ(info.dos_date, date_word);
    }
}

TEST(PlatformFile, DosTimeClampsToItsRange) {
    ScopedTimeZone zone("UTC0");
    const uint16_t min_date = 1 << 5 | 1, min_time = 0;
    const uint16_t max_date = 127 << 9 | 12 << 5 | 31, max_time = 23 << 11 | 59 << 5 | 29;
    struct Case {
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
        void (*make)(const std::string& name, const std::string& target);
        IoStatus status;
    };
    const Case cases[] = {
        {"nothing there", [](const std::string&, const std::string&) {}, IoStatus::ok},
        {"a writable file",
         [](const std::string& n, const std::string&) { testing_support::write_file(n, "old"); },
         IoStatus::ok},
        {"a link to a file",
         [](const std::string& n, const std::string& t) { (void)symlink(t.c_str(), n.c_str()); },
         IoStatus::ok},
        {"a dangling link",
         [](const std::string& n, const std::string&) { (void)symlink("/nowhere/x", n.c_str()); },
         IoStatus::ok},
        {"a directory", [](const std::string& n, const std::string&) { mkdir(n.c_str(), 0755); },
         IoStatus::is_directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = dir / "name";
        c.make(name, dir / "target");
        File f;
        IoStatus status = platform::file_create_anew(name.c_str(), zok::dos_attr_read_only, &f);
        EXPECT_EQ(status_name(status), status_name(c.status));
        if (c.status == IoStatus::ok) {
            size_t written = 0;
            EXPECT_EQ(platform::file_write(f, "new", 3, &written), IoStatus::ok);
            platform::file_close(&f);
            struct stat st;
            ASSERT_EQ(lstat(name.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0444u & ~current_umask());
            EXPECT_EQ(testing_support::read_file(name), "new");
            unlink(name.c_str());
        } else {
            rmdir(name.c_str());
        }
        EXPECT_EQ(testing_support::read_file(dir / "target"), "keep me");
    }
}

TEST(PlatformFile, ParentDirectoriesAndFullReads) {
    TempDir dir;
    // Every parent is made, left to right; the last component is not.
    std::string path = dir.path + "/a/b//c/file";
    EXPECT_EQ(platform::make_parent_directories(path.c_str()), IoStatus::ok);
    struct stat st;
    EXPECT_TRUE(stat((dir.path + "/a/b/c").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_FALSE(testing_support::file_exists(path));
    EXPECT_EQ(platform::make_parent_directories(path.c_str()), IoStatus::ok);  // exist already
    // A file standing where a directory belongs is reported.
    testing_support::write_file(dir.path + "/f", "x");
    EXPECT_EQ(status_name(platform::make_parent_directories((dir.path + "/f/g/h").c_str())),
              "not_found");

    // A read through a pipe comes in pieces; file_read_full waits for all.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    pid_t pid = fork();
    if (pid == 0) {
        usleep(20000);
        ssize_t n = write(fds[1], "defg", 4);
        _exit(n == 4 ? 0 : 1);
    }
    close(fds[1]);
    File f{fds[0]};
    char buffer[16] = {};
    size_t got = 0;
    EXPECT_EQ(platform::file_read_full(f, buffer, 6, &got), IoStatus::ok);
    EXPECT_EQ(std::string(buffer, got), "abcdef");
    EXPECT_EQ(platform::file_read_full(f, buffer, 6, &got), IoStatus::ok);
    EXPECT_EQ(std::string(buffer, got), "g");  // the end of the file
    platform::file_close(&f);
    waitpid(pid, nullptr, 0);
}

TEST(PlatformFile, ListDirectoryInByteOrder) {
    TempDir dir;
    const char* names[] = {"b", "B", "a", "\xC3\xA9", "_", "10", "9", "a.b", "a b"};
    for (const char* name : names) testing_support::write_file(dir / name, "");
    testing_support::make_dirs(dir / "dir");
    std::vector<std::string> seen;
    auto visit = [](void* context, const char* name) {
        static_cast<std::vector<std::string>*>(context)->push_back(name);
    };
    ASSERT_EQ(platform::list_directory(dir.path.c_str(), visit, &seen), IoStatus::ok);
    const std::vector<std::string> expected = {"10", "9", "B", "_", "a", "a b", "a.b",
                                               "b", "dir", "\xC3\xA9"};
    EXPECT_EQ(seen, expected);
    seen.clear();
    EXPECT_EQ(platform::list_directory((dir / "none").c_str(), visit, &seen),
              IoStatus::not_found);
    EXPECT_TRUE(seen.empty());
}

TEST(PlatformSystem, OwnPathAndVersion) {
    char buffer[4096];
    ASSERT_TRUE(platform::own_path("ignored", buffer, sizeof buffer));
    char expected[4096];
    ssize_t n = readlink("/proc/self/exe", expected, sizeof expected - 1);
    ASSERT_GT(n, 0);
    expected[n] = '\0';
    EXPECT_STREQ(buffer, expected);
    // Capacity must hold the terminating zero too.
    EXPECT_FALSE(platform::own_path("ignored", buffer, static_cast<size_t>(n)));
    EXPECT_TRUE(platform::own_path("ignored", buffer, static_cast<size_t>(n) + 1));
}

// ---- fault seam -----------------------------------------------------------

class PlatformFaultSeam : public ::testing::Test {
protected:
    void TearDown() override {
        unsetenv("ZOK_FAULT");
        platform::fault_seam_reset();
    }
    void use(const char* fault) {
        setenv("ZOK_FAULT", fault, 1);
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
    EXPECT_EQ(platform::file_read(f, buffer, 2, &got), IoStatus::io_error);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(platform::file_read(f, buffer, 2, &got), IoStatus::ok);
    EXPECT_EQ(std::string(buffer, got), "cd");  // the failed read consumed nothing
    platform::file_close(&f);
}

TEST_F(PlatformFaultSeam, WriteFaults) {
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
        ASSERT_EQ(platform::file_create(name.c_str(), 0, &f), IoStatus::ok);
        for (const Step& step : c.steps) {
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

// Puts a pipe holding the given bytes on standard input for the life of the
// object; the write end is closed, so end of input follows the bytes.
struct PipedStdin {
    int saved = -1;
    explicit PipedStdin(const std::string& bytes) {
        int fds[2];
        if (pipe(fds) != 0) return;
        ssize_t n = write(fds[1], bytes.data(), bytes.size());
        (void)n;
        close(fds[1]);
        saved = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
    }
    ~PipedStdin() {
        if (saved < 0) return;
        dup2(saved, 0);
        close(saved);
    }
};

// Sends standard output into a pipe; take() restores it and returns the bytes.
struct CapturedStdout {
    int saved = -1;
    int read_end = -1;
    CapturedStdout() {
        fflush(stdout);
        int fds[2];
        if (pipe(fds) != 0) return;
        read_end = fds[0];
        saved = dup(1);
        dup2(fds[1], 1);
        close(fds[1]);
    }
    std::string take() {
        std::string out;
        if (saved < 0) return out;
        dup2(saved, 1);
        close(saved);
        saved = -1;
        char buffer[256];
        ssize_t n;
        while ((n = read(read_end, buffer, sizeof buffer)) > 0) out.append(buffer, n);
        close(read_end);
        return out;
    }
    ~CapturedStdout() { take(); }
};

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
        ASSERT_GE(in.saved, 0);
        EXPECT_EQ(read_keys(c.keys.size(), false), c.keys);
    }
}

TEST(PlatformConsolePipe, EchoWritesOrdinaryKeysOnly) {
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
        size_t max_length;
        bool stub_style;  // stars, ends when full, extended keys count
        std::string line;
        HiddenLineEnd end;
        bool too_long;
        std::string shown;
    };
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
        options.end_when_full = c.stub_style;
        options.show_stars = c.stub_style;
        options.extended_keys_count = c.stub_style;
        char buffer[16];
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
    EXPECT_EXIT(
        {
            PipedStdin in("\x03z");
            platform::console_key(true);
            _exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

// ---- console on a pseudo-terminal -----------------------------------------

namespace {

constexpr int ready_mark = -100;

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads one int from fd within timeout; false on timeout or end.
bool read_int(int fd, int* value, int timeout_ms = 5000) {
    size_t have = 0;
    char* bytes = reinterpret_cast<char*>(value);
    while (have < sizeof *value) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        ssize_t n = read(fd, bytes + have, sizeof *value - have);
        if (n <= 0) return false;
        have += static_cast<size_t>(n);
    }
    return true;
}

void write_int(int fd, int value) {
    ssize_t n = write(fd, &value, sizeof value);
    (void)n;
}

// Child side: reports ready_mark before each key and the key after it, until
// 'q' or end of input; then 1 when the terminal settings are unchanged.
[[noreturn]] void key_reader_child(int report) {
    termios before;
    if (tcgetattr(0, &before) != 0) _exit(2);
    for (;;) {
        write_int(report, ready_mark);
        int key = platform::console_key(false);
        write_int(report, key);
        if (key == 'q' || key == platform::key_end_of_input) break;
    }
    termios after;
    if (tcgetattr(0, &after) != 0) _exit(2);
    write_int(report, same_settings(before, after) ? 1 : 0);
    _exit(0);
}

struct PtyChild {
    pid_t pid = -1;
    int master = -1;
    int report = -1;
    termios initial;  // the pty's settings before the child could change them

    explicit PtyChild(void (*body)(int report)) {
        int fds[2];
        int slave = -1;
        if (pipe(fds) != 0 || openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        tcgetattr(master, &initial);
        pid = fork();
        if (pid == 0) {
            close(master);
            if (login_tty(slave) != 0) _exit(4);
            // A test run started in the background inherits ignored SIGINT
            // and SIGQUIT; the child must see the dispositions a program
            // normally starts with.
            for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) signal(sig, SIG_DFL);
            close(fds[0]);
            body(fds[1]);
            _exit(3);
        }
        close(slave);
        close(fds[1]);
        report = fds[0];
    }
    void send(const std::string& bytes) const {
        ssize_t n = write(master, bytes.data(), bytes.size());
        (void)n;
    }
    // Waits for the child and returns its wait status (-1 on timeout).
    int finish(int timeout_ms = 5000) {
        int status = -1;
        for (int waited = 0; waited < timeout_ms; waited += 5) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            drain();
            usleep(5000);
        }
        return -1;
    }
    // The pty echoes nothing in raw mode, but keep its buffer from filling.
    void drain() const {
        char buffer[256];
        struct pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && read(master, buffer, sizeof buffer) > 0) {
        }
    }
    ~PtyChild() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (report >= 0) close(report);
    }
};

// Waits until the child has the pty in non-canonical mode (inside a read).
bool wait_for_raw_mode(int master) {
    for (int i = 0; i < 1000; ++i) {
        termios t;
        if (tcgetattr(master, &t) == 0 && (t.c_lflag & ICANON) == 0) return true;
        usleep(2000);
    }
    return false;
}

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
    PtyChild child(key_reader_child);
    ASSERT_GT(child.pid, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        int value = 0;
        ASSERT_TRUE(read_int(child.report, &value));
        ASSERT_EQ(value, ready_mark);
        ASSERT_TRUE(wait_for_raw_mode(child.master));
        child.send(c.bytes);
        std::vector<int> keys;
        while (keys.size() < c.keys.size()) {
            ASSERT_TRUE(read_int(child.report, &value));
            if (value != ready_mark) keys.push_back(value);
        }
        EXPECT_EQ(keys, c.keys);
    }
    int unchanged = 0;
    ASSERT_TRUE(read_int(child.report, &unchanged));
    EXPECT_EQ(unchanged, 1) << "terminal settings differ after reading keys";
    int status = child.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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
        PtyChild child(key_reader_child);
        ASSERT_GT(child.pid, 0);
        const termios& before = child.initial;
        ASSERT_NE(before.c_lflag & ICANON, 0u);
        int value = 0;
        ASSERT_TRUE(read_int(child.report, &value));
        ASSERT_TRUE(wait_for_raw_mode(child.master));
        if (c.key) child.send(c.key);
        else kill(child.pid, c.signal);
        int status = child.finish();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        termios after;
        ASSERT_EQ(tcgetattr(child.master, &after), 0);
        EXPECT_TRUE(same_settings(before, after));
    }
}
