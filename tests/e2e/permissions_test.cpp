// permissions_test.cpp - Unix modes and directory times, from `zok a`
// through the stub and `zok x` back onto the disk.
//
// The archive keeps st_mode in the high bits of attributes (host 3); the
// readers put back the permission bits as they are (no umask, never
// set-user-ID, set-group-ID or sticky) and give a directory its time once
// everything inside it is written. An archive without modes keeps the DOS
// rule: read-only is 0444.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/format.h"
#include "tests/e2e/sfx_fixture.h"
#include "tests/e2e/zok_fixture.h"

using namespace sfx_test;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

using testing_support::file_mode;
using testing_support::file_time;
using zok_test::set_mtime;

// Extracts archive into a fresh folder out with the reader named by how.
testing_support::RunResult extract(const std::string& how, const std::string& archive,
                                   const std::string& out) {
    testing_support::make_dirs(out);
    if (how == "zoksfx") return run_sfx(archive, {}, out);
    return zok_test::run_zok({"x", archive, out}, out);
}

// An even number of seconds: DOS times have two-second steps.
constexpr time_t dir_time = 1583298368;  // 2020-03-04
constexpr time_t deep_time = 1262347200; // 2010-01-01

TEST(Permissions, ModesAndDirectoryTimesRoundTripThroughEveryReader) {
    TempDir dir;
    std::string in = dir / "in";
    testing_support::make_dirs(in + "/app/lib/deep");
    struct File {
        const char* name;
        unsigned mode;
    } files[] = {{"app/run.sh", 0755}, {"app/notes", 0644}, {"app/secret", 0600},
                 {"app/frozen", 0444}, {"app/shared", 0666}, {"app/lib/deep/x", 0640}};
    for (const File& f : files) {
        write_file(in + "/" + f.name, std::string("data of ") + f.name);
        ASSERT_TRUE(testing_support::set_file_mode(in + "/" + f.name, f.mode));
    }
    ASSERT_TRUE(testing_support::set_file_mode(in + "/app/lib", 0750));
    ASSERT_TRUE(testing_support::set_file_mode(in + "/app/lib/deep", 0555));
    set_mtime(in + "/app/lib/deep", deep_time);
    set_mtime(in + "/app/lib", dir_time);
    set_mtime(in + "/app", dir_time);

    // The mode is in the archive where a reader that knows nothing of it
    // passes it over: the low byte holds the DOS bits as before.
    ASSERT_EQ(zok_test::run_zok({"a", "-sfx", dir / "s.exe", "app"}, in).exit_code, 0);
    ASSERT_EQ(zok_test::run_zok({"a", dir / "p.zok", "app"}, in).exit_code, 0);
    std::string image = read_file(dir / "p.zok");
    std::vector<zok_test::StoredEntry> entries = zok_test::entries_of(image, 0);
    ASSERT_FALSE(entries.empty());
    for (const zok_test::StoredEntry& e : entries) {
        EXPECT_EQ(e.header.host_system, zok::host_unix) << e.name;
        std::string path = in + "/" + e.name;
        for (char& c : path) if (c == '\\') c = '/';
        const unsigned mode = testing_support::unix_mode(path);
        ASSERT_NE(mode, 0u) << path;
        const bool directory = std::filesystem::is_directory(std::filesystem::symlink_status(path));
        EXPECT_EQ(e.header.attributes >> 16, mode & 0xFFFFu) << e.name;
        bool read_only = !directory && (mode & 0200) == 0;
        EXPECT_EQ(e.header.attributes & 0x01, read_only ? 1u : 0u) << e.name;
        EXPECT_EQ(e.header.attributes & 0x10, directory ? 0x10u : 0u) << e.name;
    }

    struct Reader {
        const char* how;
        const char* archive;
    } readers[] = {{"zoksfx", "s.exe"}, {"zok x", "s.exe"}, {"zok x", "p.zok"}};
    int run = 0;
    for (const Reader& reader : readers) {
        SCOPED_TRACE(std::string(reader.how) + " " + reader.archive);
        std::string out = dir / ("out" + std::to_string(++run));
        testing_support::RunResult r = extract(reader.how, dir / reader.archive, out);
        // The umask does not cut the modes (the files of 0666 show it).
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        for (const File& f : files) {
            EXPECT_EQ(file_mode(out + "/" + f.name), f.mode) << f.name;
            EXPECT_EQ(read_file(out + "/" + f.name), std::string("data of ") + f.name);
        }
        EXPECT_EQ(file_mode(out + "/app/lib"), 0750u);
        EXPECT_EQ(file_mode(out + "/app/lib/deep"), 0555u);
        EXPECT_EQ(file_time(out + "/app/lib/deep"), deep_time);
        EXPECT_EQ(file_time(out + "/app/lib"), dir_time);
        EXPECT_EQ(file_time(out + "/app"), dir_time);
        testing_support::set_file_mode(out + "/app/lib/deep", 0755); // so that it can be removed
    }
    testing_support::set_file_mode(in + "/app/lib/deep", 0755);
}

TEST(Permissions, SpecialBitsAreNeverSetAndArchivesWithoutModesKeepTheDosRule) {
    TempDir dir;
    auto with_mode = [](zok::write::Entry e, uint16_t mode) {
        e.host_system = zok::host_unix;
        e.unix_mode = mode;
        return e;
    };
    // A DOS entry whose high attribute bits happen to be set: not a mode.
    zok::write::Entry dos_with_bits = file_entry("DOSBITS");
    dos_with_bits.unix_mode = 0100700;
    EntryList entries = {
        {with_mode(file_entry("SETUID"), 0104755), "s"},
        {with_mode(file_entry("STICKY"), 0103777), "t"},
        {file_entry("RO", 0x21), "r"},
        {dos_with_bits, "d"},
        // Host 3 but mode 0 (another writer): the DOS rule again.
        {with_mode(file_entry("ZERO", 0x21), 0), "z"},
    };
    make_sfx(dir / "m.exe", {}, entries);
    for (const char* how : {"zoksfx", "zok x"}) {
        SCOPED_TRACE(how);
        std::string out = dir / (std::string("out-") + how);
        ASSERT_EQ(extract(how, dir / "m.exe", out).exit_code, 0);
        EXPECT_EQ(file_mode(out + "/SETUID"), 0755u);
        EXPECT_EQ(file_mode(out + "/STICKY"), 0777u);
        EXPECT_EQ(file_mode(out + "/RO"), 0444u);
        EXPECT_EQ(file_mode(out + "/ZERO"), 0444u);
        const unsigned mask = testing_support::current_umask();
        EXPECT_EQ(file_mode(out + "/DOSBITS"), 0666u & ~unsigned(mask));
    }
}

TEST(Permissions, ADirectoryThatWasThereKeepsItsModeAndTime) {
    TempDir dir;
    zok::write::Entry d = dir_entry("KEEP");
    d.host_system = zok::host_unix;
    d.unix_mode = 040700;
    make_sfx(dir / "k.exe", {}, {{d, ""}, {file_entry("KEEP\\F"), "f"}});
    std::string out = dir / "out";
    testing_support::make_dirs(out + "/KEEP");
    ASSERT_TRUE(testing_support::set_file_mode(out + "/KEEP", 0751));
    set_mtime(out + "/KEEP", dir_time);
    RunResult r = run_sfx(dir / "k.exe", {}, out);
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(out + "/KEEP/F"), "f");
    EXPECT_EQ(file_mode(out + "/KEEP"), 0751u);
    EXPECT_NE(file_time(out + "/KEEP"), dir_time); // writing F moved it
}

} // namespace
