// sfx_packed_test.cpp - packed and solid archives made by zok, tested and
// extracted by the stub; damaged packed data ends in a failed checksum.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "pack/pack.h"
#include "tests/e2e/zok_fixture.h"

using namespace sfx_test;
using namespace zok_test;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// 8-bit samples of a few interleaved sine channels.
std::string audio(size_t n, unsigned channels) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        unsigned ch = unsigned(i % channels);
        double t = double(i / channels);
        s[i] = char(128 + int(100 * std::sin(t * (0.01 + 0.007 * ch))));
    }
    return s;
}

struct Tree {
    std::vector<std::pair<std::string, std::string>> files;
};

Tree sample_tree() {
    Tree t;
    t.files = {
        {"EMPTY", ""},
        {"ONE", "x"},
        {"F65535", texty(65535, 1)},
        {"F65536", texty(65536, 2)},
        {"F65537", texty(65537, 3)},
        {"RANDOM", random_bytes(100000, 4)},
        {"ZEROS", std::string(300000, '\0')},
        {"TEXT", texty(400000, 5)},
        {"AGAIN", texty(400000, 5).substr(1000)}, // matches into an earlier entry when solid
    };
    return t;
}

void write_tree(const std::string& dir, const Tree& t) {
    testing_support::make_dirs(dir + "/in");
    for (const auto& [name, data] : t.files) write_file(dir + "/in/" + name, data);
}

std::string tested_lines(const Tree& t) {
    std::string s = ok_line("Testing", "in");
    for (const auto& f : t.files) s += ok_line("Testing", "in/" + f.first);
    return s;
}

TEST(SfxPacked, EveryLevelAndSolidTestsOkAndExtractsExactly) {
    TempDir dir;
    Tree t = sample_tree();
    write_tree(dir.path, t);
    // Directory listing order is byte order of the names.
    std::sort(t.files.begin(), t.files.end());
    const std::vector<std::vector<std::string>> variants = {
        {}, {"-m1"}, {"-m2"}, {"-m4"}, {"-m5"}, {"-s"}, {"-s", "-m1"}, {"-s", "-m5"}, {"-mm"}};
    int n = 0;
    for (const auto& variant : variants) {
        std::string sfx = "v" + std::to_string(n++) + ".exe";
        std::vector<std::string> args{"a", "-sfx"};
        args.insert(args.end(), variant.begin(), variant.end());
        args.push_back(sfx);
        args.push_back("in");
        RunResult made = run_zok(args, dir.path);
        ASSERT_EQ(made.exit_code, 0) << made.err;

        RunResult r = run_sfx(dir / sfx, {"-t"}, dir.path);
        EXPECT_EQ(r.out, banner + tested_lines(t) + done) << sfx;
        EXPECT_EQ(r.exit_code, 0) << sfx;
    }
    // Extract one solid and one plain archive into fresh directories.
    for (const char* sfx : {"v0.exe", "v6.exe"}) {
        std::string work = dir / (std::string(sfx) + ".out");
        testing_support::make_dirs(work);
        RunResult r = run_sfx(dir / sfx, {}, work);
        EXPECT_EQ(r.exit_code, 0) << r.out;
        for (const auto& [name, data] : t.files)
            EXPECT_TRUE(read_file(work + "/in/" + name) == data) << sfx << " " << name;
    }
}

TEST(SfxPacked, AudioDataOfOneToFourChannels) {
    TempDir dir;
    testing_support::make_dirs(dir / "in");
    Tree t;
    for (unsigned ch = 1; ch <= 4; ++ch)
        t.files.push_back({"CH" + std::to_string(ch), audio(200000, ch)});
    // A stream that changes from sound to text and back inside one item.
    t.files.push_back({"MIXED", audio(70000, 2) + texty(70000, 9) + audio(70000, 1)});
    for (const auto& [name, data] : t.files) write_file(dir / ("in/" + name), data);
    for (const char* solid : {"", "-s"}) {
        std::vector<std::string> args{"a", "-sfx", "-mm"};
        if (*solid) args.push_back(solid);
        args.push_back("a.exe");
        args.push_back("in");
        std::remove((dir / "a.exe").c_str());
        ASSERT_EQ(run_zok(args, dir.path).exit_code, 0);
        RunResult r = run_sfx(dir / "a.exe", {"-t"}, dir.path);
        EXPECT_EQ(r.out, banner + tested_lines(t) + done) << solid;
    }
}

TEST(SfxPacked, DeclinedEntryOfSolidArchiveKeepsTheStreamGoing) {
    TempDir dir;
    testing_support::make_dirs(dir / "in");
    write_file(dir / "in/A", texty(50000, 1));
    write_file(dir / "in/B", texty(50000, 1) + "tail"); // matches into A
    ASSERT_EQ(run_zok({"a", "-sfx", "-s", "s.exe", "in"}, dir.path).exit_code, 0);
    std::string work = dir / "w";
    testing_support::make_dirs(work + "/in");
    write_file(work + "/in/A", "keep me");
    RunResult r = run_sfx(dir / "s.exe", {}, work, "n");
    // "in" exists already: its directory entry is passed over without a word.
    EXPECT_EQ(r.out, banner + "\r\nExtracting in\r\nExtracting in/A\r\nin/A" +
                         " already exists. Overwrite: Yes/No/All/Quit n\r\n      skipping ...  Ok" +
                         ok_line("Extracting", "in/B") + done);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(work + "/in/A"), "keep me");
    EXPECT_EQ(read_file(work + "/in/B"), texty(50000, 1) + "tail");
}

TEST(SfxPacked, DamagedOrTruncatedDataFailsItsChecksum) {
    TempDir dir;
    testing_support::make_dirs(dir / "in");
    write_file(dir / "in/T", texty(200000, 7));
    ASSERT_EQ(run_zok({"a", "-sfx", "p.exe", "in/T"}, dir.path).exit_code, 0);
    std::string image = read_file(dir / "p.exe");
    size_t stub = read_file(ZOKSFX_PATH).size();
    size_t data_start = stub + 7 + 13 + 32 + 4; // marker, main header, file header, "in\T"
    ASSERT_LT(data_start + 100, image.size());
    std::mt19937 gen(11);
    for (int round = 0; round < 12; ++round) {
        std::string damaged = image;
        if (round < 8) {
            for (int k = 0; k < 1 + round; ++k)
                damaged[data_start + gen() % (image.size() - data_start)] ^= char(1 + gen() % 255);
        } else {
            damaged.resize(data_start + (image.size() - data_start) * size_t(round - 7) / 5);
        }
        write_file(dir / "d.exe", damaged);
        testing_support::set_file_mode(dir / "d.exe", 0755);
        RunResult r = run_sfx(dir / "d.exe", {"-t"}, dir.path);
        EXPECT_EQ(r.out, banner + "\r\nTesting in/T\t    CRC FAILED" + done) << round;
        EXPECT_EQ(r.exit_code, 1) << round;
    }
}

// A short packed stream whose header claims 2 GiB - 1 of data: the stub must
// give up once the stream's bytes are used up, not write gigabytes of
// garbage first. It runs with a file size limit of 1 MiB, which a run that
// kept decoding would hit (and die of SIGXFSZ).
TEST(SfxPacked, EntryClaimingFarMoreThanItsDataEndsWithItsData) {
    TempDir dir;
    const std::string text = texty(300, 9);
    std::unique_ptr<zok::pack::Packer> packer(new zok::pack::Packer());
    std::vector<uint8_t> packed;
    zok::pack::pack_item(packer.get(), reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                         false, zok::pack::PackOptions(), &packed);
    ASSERT_LT(packed.size(), 200u);
    zok::write::Entry e = file_entry("BIG");
    e.method = zok::pack::pack_method_byte(zok::pack::pack_level_default);
    SfxImage sfx;
    zok::write::writer_begin(&sfx.w, zok::write::ArchiveOptions());
    zok::write::writer_add_packed_entry(&sfx.w, e, packed, 0x7FFFFFFF,
                                 ~zok::crc32_update(0xFFFFFFFFu, text.data(), text.size()));
    sfx.save(dir / "big.exe");

    for (const char* command : {"-t", ""}) {
        RunOptions options;
        options.cwd = dir.path;
        options.timeout_seconds = 20;
        RunResult r = testing_support::run_program(
            {"/bin/sh", "-c", std::string("ulimit -f 2048; exec ./big.exe ") + command}, options);
        const std::string verb = *command ? "Testing" : "Extracting";
        EXPECT_EQ(r.out, banner + "\r\n" + verb + " BIG\t    CRC FAILED" + done) << command;
        EXPECT_EQ(r.exit_code, 1) << command;
        EXPECT_FALSE(testing_support::file_exists(dir / "BIG")) << command;
    }
}

} // namespace
