// zok_volume_test.cpp - multi-volume sets written by -v: one entry over
// three volumes with one check at the end, boundaries inside cipher blocks
// of stored and packed entries, the authenticity lines at each volume change,
// every volume ending inside an entry whatever the sizes, and sizes or names
// zok refuses.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "tests/e2e/zok_fixture.h"

using namespace sfx_test;
using namespace zok_test;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {


const std::vector<std::string> names = {"v.exe", "v.Z00", "v.Z01", "v.Z02", "v.Z03",
                                        "v.Z04", "v.Z05", "v.Z06", "v.Z07"};

// The volumes written (names[0 .. n-1]) with their bytes.
std::vector<std::string> volumes_in(const std::string& dir) {
    std::vector<std::string> volumes;
    for (const std::string& n : names) {
        if (!testing_support::file_exists(dir + "/" + n)) break;
        volumes.push_back(read_file(dir + "/" + n));
    }
    return volumes;
}

TEST(ZokVolumes, EntryOverThreeVolumesIsCheckedOnceAtTheEnd) {
    TempDir dir;
    testing_support::make_dirs(dir / "in");
    // Every volume holds as much as the first one holds with the stub: BIG
    // fills the first, passes the second and ends in the third.
    const size_t stub = read_file(ZOKSFX_PATH).size();
    const size_t size = stub + 20000;
    const std::string big = random_bytes(20000 + size + 10000, 1);
    write_file(dir / "in/A", "first");
    write_file(dir / "in/BIG", big);
    write_file(dir / "in/Z", "last");
    RunResult made =
        run_zok({"a", "-sfx", "-m0", "-v", std::to_string(size), "v.exe", "in"}, dir.path);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"in", "in/A", "in/BIG", "in/Z",
                                                           "v.Z00", "v.Z01", "v.exe"}));

    std::vector<std::string> volumes = volumes_in(dir.path);
    ASSERT_EQ(volumes.size(), 3u);
    std::string joined;
    for (size_t v = 0; v < volumes.size(); ++v) {
        EXPECT_LE(volumes[v].size(), size);
        for (const StoredEntry& e : entries_of(volumes[v], v == 0 ? stub : 0)) {
            if (e.name != "in\\BIG") continue;
            // Every part names the whole entry's size and CRC.
            EXPECT_EQ(e.header.unpacked_size, big.size());
            EXPECT_EQ(e.header.data_crc, ~zok::crc32_update(0xFFFFFFFFu, big.data(), big.size()));
            EXPECT_EQ((e.header.head.block_flags & zok::file_continues_in_next) != 0, v < 2);
            joined += e.data;
        }
    }
    EXPECT_TRUE(joined == big);

    RunResult r = run_sfx(dir / "v.exe", {"-t"}, dir.path);
    EXPECT_EQ(r.out, banner + ok_line("Testing", "in") + ok_line("Testing", "in/A") +
                         "\r\nTesting in/BIG\r\n\r\nVolume " + real_path(dir / "v.Z00") +
                         "\r\n\r\nTesting in/BIG\r\n\r\nVolume " + real_path(dir / "v.Z01") + "\r\n" +
                         ok_line("Testing", "in/BIG") + ok_line("Testing", "in/Z") + done);
    EXPECT_EQ(r.exit_code, 0);

    std::string work = dir / "out";
    testing_support::make_dirs(work);
    r = run_sfx(dir / "v.exe", {}, work);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(read_file(work + "/in/BIG") == big);
}

// One enciphered entry R over several volumes, each with its authenticity
// block: the stub prints the lines of every volume it leaves, mid-entry,
// and the entry still deciphers and checks.
TEST(ZokVolumes, EncipheredEntrySplitInsideCipherBlocksWithAuthenticityLines) {
    const size_t stub = read_file(ZOKSFX_PATH).size();
    // Data that spans at least three volumes of stub + room bytes; random
    // bytes are stored, random bytes mixed with text are packed.
    const size_t room = 10000;
    const size_t span = 2 * (stub + room);
    struct Case {
        const char* what;
        const char* level;
        std::string data;
    } cases[] = {
        {"stored", "-m0", random_bytes(span, 2)},
        {"packed", "-m3", random_bytes(span, 3) + texty(span, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "R", c.data);
        write_file(dir / "pw", "secret\n");
        // A size whose first boundary falls inside a 16-byte block.
        std::vector<std::string> volumes;
        size_t size = 0;
        for (size_t shift = 0; shift < 16; ++shift) {
            size = stub + room + shift;
            std::remove((dir / "v.exe").c_str());
            for (size_t v = 1; v < names.size(); ++v) std::remove((dir / names[v]).c_str());
            RunResult made = run_zok({"a", "-sfx", c.level, "--password-file", "pw", "-av", "Jane",
                                      "-v", std::to_string(size), "v.exe", "R"},
                                     dir.path);
            ASSERT_EQ(made.exit_code, 0) << made.err;
            volumes = volumes_in(dir.path);
            std::vector<StoredEntry> first = entries_of(volumes[0], stub);
            ASSERT_EQ(first.size(), 1u);
            if (first[0].data.size() % 16 != 0) break;
        }
        ASSERT_GE(volumes.size(), 3u);
        const zok::FileHeader first = entries_of(volumes[0], stub)[0].header;
        EXPECT_NE(first.packed_size % 16, 0u);
        EXPECT_EQ(first.method == zok::method_stored, std::string(c.level) == "-m0");

        std::string expected = banner + verifying + " Ok\r\n" + "\r\nTesting R" + enter + "******" +
                               for_all + "y";
        for (size_t v = 0; v < volumes.size(); ++v) {
            EXPECT_LE(volumes[v].size(), size);
            // Every volume's record names it and covers its own bytes.
            FoundRecord found = authenticity_of(volumes[v], v == 0 ? stub : 0);
            EXPECT_TRUE(found.ok) << v;
            EXPECT_EQ(std::string(found.record.archive_name_text), names[v]);
            EXPECT_EQ(found.record.image_crc,
                      zok::crc32_update(0xFFFFFFFFu, volumes[v].data(), found.position));
            std::string lines = "\r\n\r\nArchive " + names[v] + "\r\ncreated at DATE\r\nby Jane";
            if (v + 1 < volumes.size())
                expected += lines + "\r\n\r\nVolume " + real_path(dir / names[v + 1]) + "\r\n\r\nTesting R";
            else
                expected += std::string(54, ' ') + " Ok" + lines + done;
        }
        RunResult r = run_sfx(dir / "v.exe", {"-t"}, dir.path, "secret\ry");
        EXPECT_EQ(without_date(r.out), expected);
        EXPECT_EQ(r.exit_code, 0);
    }
}

TEST(ZokVolumes, SizesAndNamesThatCannotWorkAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string occupied; // a name that exists before the run
        int exit_code;
        std::string message;
    } cases[] = {
        {"smaller than the stub", {"-sfx", "-v", "20000"}, "", 1, "too small"},
        {"no room beside the authenticity block", {"-av", "Jane", "-v", "360"}, "", 1, "too small"},
        {"zero", {"-v", "0"}, "", 2, "-v"},
        {"no number", {"-v", "12x"}, "", 2, "-v"},
        {"4 GiB", {"-v", "4194304k"}, "", 2, "-v"},
        {"later volume exists", {"-m0", "-v", "1k"}, "v.Z00", 1, "v.Z00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "f", random_bytes(3000, 4));
        if (!c.occupied.empty()) write_file(dir / c.occupied, "keep");
        const std::vector<std::string> before = listing(dir.path);
        std::vector<std::string> args{"a"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("v.exe");
        args.push_back("f");
        RunResult r = run_zok(args, dir.path);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(listing(dir.path), before);
        if (!c.occupied.empty()) {
            EXPECT_EQ(read_file(dir / c.occupied), "keep");
        }
    }
}

// Readers go on to the next volume only while they read an entry's data,
// never between entries: a volume that ended between two entries would hide
// every entry behind it (and the test would still pass). Many small entries
// and directories over a sweep of volume sizes put boundaries everywhere:
// behind files, behind directories, where only a header fits.
TEST(ZokVolumes, EveryVolumeButTheLastEndsInsideAnEntry) {
    TempDir dir;
    testing_support::make_dirs(dir / "in/sub/deeper");
    for (int i = 0; i < 24; ++i)
        write_file(dir / ("in/f" + std::to_string(100 + i)), random_bytes(size_t(300 + 37 * i), unsigned(i)));
    write_file(dir / "in/sub/empty", "");
    write_file(dir / "in/sub/deeper/last", random_bytes(900, 99));
    write_file(dir / "pw", "secret\n");
    ASSERT_EQ(run_zok({"a", "-m0", "ref.zok", "in"}, dir.path).exit_code, 0);
    const std::string all = run_zok({"t", "ref.zok"}, dir.path).out;
    ASSERT_NE(all.find("29 entries OK"), std::string::npos) << all;

    size_t sets = 0;
    for (const char* how : {"-m0", "-m3"}) {
        for (bool enciphered : {false, true}) {
            for (uint32_t size = 1200; size < 2400; size += 41) {
                SCOPED_TRACE(std::string(how) + (enciphered ? " enciphered " : " ") + std::to_string(size));
                std::string name = "s" + std::to_string(sets++) + ".zok";
                std::vector<std::string> args = {"a", how, "-v", std::to_string(size), name, "in"};
                if (enciphered) args.insert(args.begin() + 1, {"--password-file", "pw"});
                RunResult made = run_zok(args, dir.path);
                ASSERT_EQ(made.exit_code, 0) << made.err;
                std::vector<std::string> test = {"t", name};
                if (enciphered) test.insert(test.begin() + 1, {"--password-file", "pw"});
                RunResult tested = run_zok(test, dir.path);
                EXPECT_EQ(tested.exit_code, 0) << tested.out << tested.err;
                EXPECT_NE(tested.out.find("29 entries OK"), std::string::npos) << tested.out;
            }
        }
    }
}

} // namespace
