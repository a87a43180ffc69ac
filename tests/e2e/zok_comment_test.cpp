// zok_comment_test.cpp - the archive comment of -z: packed like the entries
// (stored with -m0), its bytes, escape sequences included, exactly as given.
#include <gtest/gtest.h>

#include "tests/e2e/zok_fixture.h"

using namespace zok_test;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

TEST(ZokComment, KeptExactlyAsGivenStoredOrPacked) {
    zok::build_crc32_table();
    TempDir dir;
    write_file(dir / "f", "data");
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "\x1b[1;3" + std::to_string(i % 8) + "mWelcome\x1b[0m to the \x82t\x82 archive\r\n";
    text += "\x1a after the end mark";
    write_file(dir / "comment", text);
    for (const char* level : {"-m0", "-m1", "-m5"}) {
        SCOPED_TRACE(level);
        std::string name = std::string("c") + level + ".zok";
        RunResult made = run_zok({"a", level, "-z", "comment", name, "f"}, dir.path);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        std::string image = read_file(dir / name);
        zok::MainHeader m = main_header_of(image, 0);
        ASSERT_TRUE(m.head.block_flags & zok::main_has_comment);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(image.data()) + 20;
        zok::CommentHeader c;
        ASSERT_TRUE(zok::read_comment_header(p, zok::comment_header_size, &c));
        EXPECT_EQ(c.head.header_check, zok::comment_header_check(p));
        EXPECT_EQ(m.head.header_size, zok::main_header_size + c.head.header_size);
        EXPECT_EQ(c.version_needed, 20);
        EXPECT_EQ(c.text_size, text.size());
        EXPECT_EQ(c.text_check, uint16_t(~zok::crc32_update(0xFFFFFFFFu, text.data(), text.size())));
        std::string data = image.substr(20 + zok::comment_header_size,
                                        c.head.header_size - zok::comment_header_size);
        if (std::string(level) == "-m0") {
            EXPECT_EQ(c.method, zok::method_stored);
            EXPECT_EQ(data, text);
        } else {
            EXPECT_EQ(c.method, uint8_t(level[2]));
            EXPECT_LT(data.size(), text.size() / 4);
            EXPECT_EQ(unpack_all(data, text.size()), text);
        }
        EXPECT_EQ(entries_of(image, 0).size(), 1u);
    }
}

TEST(ZokComment, SizeLimits) {
    struct Case {
        const char* what;
        std::string text;
        int exit_code;
    } cases[] = {
        // 65,535 bytes is the most text_size holds; packed, they fit the
        // main header's 16-bit size.
        {"longest text, packed", std::string(65535, 'a'), 0},
        {"longer than text_size holds", std::string(65536, 'a'), 1},
        {"longest text, not packable", random_bytes(65535, 1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "f", "data");
        write_file(dir / "comment", c.text);
        RunResult r = run_zok({"a", "-z", "comment", "out.zok", "f"}, dir.path);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(testing_support::file_exists(dir / "out.zok"), c.exit_code == 0);
        if (c.exit_code != 0) {
            EXPECT_NE(r.err.find("too long"), std::string::npos) << r.err;
        }
    }
}

} // namespace
