// zok_authenticity_test.cpp - the authenticity record of -av: the stub's
// report of a self-extracting archive, the block itself (stored or packed,
// at the end, covering every byte in front of it), and a changed stub byte.
#include <gtest/gtest.h>

#include "tests/e2e/zok_fixture.h"

using namespace sfx_test;
using namespace zok_test;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

const std::string verifying = "\r\n\r\nVerifying authenticity information ... ";

TEST(ZokAuthenticity, StubVerifiesTheRecordAndNamesTheMaker) {
    TempDir dir;
    testing_support::make_dirs(dir / "in");
    write_file(dir / "in/F", texty(20000, 1));
    const size_t stub = read_file(ZOKSFX_PATH).size();
    const std::string entries = ok_line("Testing", "in") + ok_line("Testing", "in/F");
    // "Jürgen": the maker's name is kept in code page 437 and shown in UTF-8.
    const std::string maker = "J\xc3\xbcrgen Maker";
    for (const char* level : {"-m0", "-m3"}) {
        SCOPED_TRACE(level);
        std::string name = std::string("A") + level + ".EXE";
        ASSERT_EQ(run_zok({"a", "-sfx", level, "-av", maker, name, "in"}, dir.path).exit_code, 0);
        std::string image = read_file(dir / name);

        FoundRecord found = authenticity_of(image, stub);
        ASSERT_TRUE(found.ok);
        EXPECT_EQ(found.method == zok::method_stored, std::string(level) == "-m0");
        EXPECT_EQ(std::string(found.record.user_name_text), "J\x81rgen Maker");
        EXPECT_EQ(found.record.image_crc,
                  zok::crc32_update(0xFFFFFFFFu, image.data(), found.position));

        RunResult r = run_sfx(dir / name, {"-t"}, dir.path);
        EXPECT_EQ(without_date(r.out), banner + verifying + " Ok\r\n" + entries +
                                           "\r\n\r\nArchive " + name +
                                           "\r\ncreated at DATE\r\nby " + maker + done);
        EXPECT_EQ(r.exit_code, 0);

        // One byte of the stub changed: the record still passes its own
        // check, the image does not, and the closing lines are left out.
        image[100] = char(image[100] ^ 0x55);
        write_file(dir / "changed.exe", image);
        testing_support::set_file_mode(dir / "changed.exe", 0755);
        r = run_sfx(dir / "changed.exe", {"-t"}, dir.path);
        EXPECT_EQ(r.out, banner + verifying + " FAILED" + entries + done);
        EXPECT_EQ(r.exit_code, 0);
    }
}

TEST(ZokAuthenticity, RecordOfAPlainArchiveCoversItFromItsFirstByte) {
    TempDir dir;
    write_file(dir / "f", "data");
    ASSERT_EQ(run_zok({"a", "-av", "Jane", "plain.zok", "f"}, dir.path).exit_code, 0);
    std::string image = read_file(dir / "plain.zok");
    FoundRecord found = authenticity_of(image, 0);
    ASSERT_TRUE(found.ok);
    EXPECT_EQ(std::string(found.record.archive_name_text), "plain.zok");
    EXPECT_EQ(found.record.image_crc, zok::crc32_update(0xFFFFFFFFu, image.data(), found.position));
    // The block comes behind the last entry.
    std::vector<StoredEntry> entries = entries_of(image, 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, "data");
}

TEST(ZokAuthenticity, MakerNamesTheRecordCannotHoldAreRefused) {
    for (const std::string& maker : {std::string(160, 'M'), std::string("\xe4\xb8\xad"),
                                     std::string("tab\there")}) {
        TempDir dir;
        write_file(dir / "f", "data");
        RunResult r = run_zok({"a", "-av", maker, "out.zok", "f"}, dir.path);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("-av"), std::string::npos) << r.err;
        EXPECT_FALSE(testing_support::file_exists(dir / "out.zok"));
    }
    TempDir dir;
    write_file(dir / "f", "data");
    EXPECT_EQ(run_zok({"a", "-av", std::string(159, 'M'), "out.zok", "f"}, dir.path).exit_code, 0);
}

} // namespace
