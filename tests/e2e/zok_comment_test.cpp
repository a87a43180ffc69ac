// zok_comment_test.cpp - the archive comment of -z: packed like the entries
// (stored with -m0), its bytes, escape sequences included, exactly as given
// when they are in DOS form, converted when they are Unix text; and zok cw,
// which gives them back exactly or for people.
#include <gtest/gtest.h>

#include "tests/e2e/zok_fixture.h"

using namespace zok_test;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Each archive is checked at byte level: main header first, then the comment header behind it,
// then the comment data, so a fault shows at the field that is wrong.
TEST(ZokComment, KeptExactlyAsGivenStoredOrPacked) {
    TempDir dir;
    write_file(dir / "f", "data");
    std::string text;
    // Each round adds 39 bytes, so with the 20 after the loop the text has 1,580. A lone 0x82 is
    // not valid UTF-8 and the lines end in CR LF, so this is text in DOS form, to be kept as it
    // is.
    for (int i = 0; i < 40; ++i)
        text += "\x1b[1;3" + std::to_string(i % 8) + "mWelcome\x1b[0m to the \x82t\x82 archive\r\n";
    // 0x1A is the DOS end-of-file mark; a reader that stopped there would lose the last 19 bytes.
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
        // The marker takes 7 bytes and the main header read behind it 13, so the comment header
        // begins at 20.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(image.data()) + 20;
        zok::CommentHeader c;
        ASSERT_TRUE(zok::read_comment_header(p, zok::comment_header_size, &c));
        EXPECT_EQ(c.head.header_check, zok::comment_header_check(p));
        // The main header's size takes in the whole comment block, so a walk that skips by that
        // size lands on the first file header.
        EXPECT_EQ(m.head.header_size, zok::main_header_size + c.head.header_size);
        EXPECT_EQ(c.version_needed, 20);
        EXPECT_EQ(c.text_size, text.size());
        // The field keeps only the low 16 bits of the finished CRC-32, taken over the text before
        // packing.
        EXPECT_EQ(c.text_check, uint16_t(~zok::crc32_update(0xFFFFFFFFu, text.data(), text.size())));
        // The comment header's own size covers its fixed part and the data; what is left after the
        // fixed part is the stored or packed text.
        std::string data = image.substr(20 + zok::comment_header_size,
                                        c.head.header_size - zok::comment_header_size);
        if (std::string(level) == "-m0") {
            EXPECT_EQ(c.method, zok::method_stored);
            EXPECT_EQ(data, text);
        } else {
            // The method is the digit's character code, not its value: -m5 gives '5', which is 53.
            EXPECT_EQ(c.method, uint8_t(level[2]));
            EXPECT_LT(data.size(), text.size() / 4);
            EXPECT_EQ(unpack_all(data, text.size()), text);
        }
        // The comment must not pass for an entry, nor hide the one file behind it.
        EXPECT_EQ(entries_of(image, 0).size(), 1u);
    }
}

// Two limits are at work: the length before packing, which fails at 65,536 however well the text
// packs, and the size after packing, which random bytes exceed once the headers are added.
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
        // A refused comment must leave no archive behind; the fresh folder of each case makes this
        // check sound.
        EXPECT_EQ(testing_support::file_exists(dir / "out.zok"), c.exit_code == 0);
        if (c.exit_code != 0) {
            EXPECT_NE(r.err.find("too long"), std::string::npos) << r.err;
        }
    }
}

TEST(ZokComment, UnixTextIsConvertedAndCwGivesItBackExactlyOrForPeople) {
    TempDir dir;
    write_file(dir / "f", "data");
    // Box-drawing characters of three bytes and an é of two become one byte each in code page 437,
    // and each LF becomes CR LF.
    const std::string unix_text = "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 Caf\xC3\xA9\nline two\n";
    const std::string dos_text = "\xC9\xCD\xBB Caf\x82\r\nline two\r\n";
    write_file(dir / "unix.txt", unix_text);

    struct Case {
        const char* option;
        const char* archive;
        std::string kept;  // what zok cw writes
    } cases[] = {{"-z", "conv.zok", dos_text}, {"-zb", "bytes.zok", unix_text}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        RunResult made = run_zok({"a", c.option, "unix.txt", c.archive, "f"}, dir.path);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        RunResult exact = run_zok({"cw", "-c-", c.archive, "-"}, dir.path);
        EXPECT_EQ(exact.exit_code, 0) << exact.err;
        EXPECT_EQ(exact.out, c.kept);
        // Both rounds write out.txt, so the second also needs cw to replace a file that exists.
        ASSERT_EQ(run_zok({"cw", c.archive, "out.txt"}, dir.path).exit_code, 0);
        EXPECT_EQ(read_file(dir / "out.txt"), c.kept);
    }
    // Only -u turns the kept bytes back into UTF-8 with LF ends; conv.zok is left from the first
    // round above.
    RunResult people = run_zok({"cw", "-u", "conv.zok", "-"}, dir.path);
    EXPECT_EQ(people.exit_code, 0) << people.err;
    EXPECT_EQ(people.out, unix_text);

    // A character that code page 437 lacks: refused where it stands, and no
    // archive is made.
    write_file(dir / "euro.txt", "Price list\nall for 5 \xE2\x82\xAC only\n");
    RunResult refused = run_zok({"a", "-z", "euro.txt", "euro.zok", "f"}, dir.path);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "zok: comment file euro.txt, line 2, column 11: U+20AC has no code page "
                           "437 form (-zb keeps the bytes)\n");
    EXPECT_FALSE(testing_support::file_exists(dir / "euro.zok"));
}

} // namespace
