// ascii_test.cpp - letter case as DOS ignored it: the 26 ASCII letters fold,
// their neighbours in the character table and every byte above 0x7F do not;
// and which characters are control characters.
#include <gtest/gtest.h>

#include <string>

#include "archive/ascii.h"

namespace {

TEST(Ascii, OnlyTheLettersFold) {
    for (int c = 0; c < 256; ++c) {
        const char ch = char(c);
        const bool small = c >= 'a' && c <= 'z', capital = c >= 'A' && c <= 'Z';
        EXPECT_EQ(zok::ascii_upper(ch), small ? char(c - 'a' + 'A') : ch) << c;
        EXPECT_EQ(zok::ascii_lower(ch), capital ? char(c - 'A' + 'a') : ch) << c;
    }
    // '@' '[' '`' '{' sit next to the letters; 0x84 and 0x8E are a and A
    // with diaeresis in code page 437, which stay apart.
    EXPECT_FALSE(zok::equal_ignoring_ascii_case("@[", "`{"));
    EXPECT_FALSE(zok::equal_ignoring_ascii_case("\x84", "\x8E"));
    EXPECT_EQ(zok::ascii_upper_copy("Read.me\x84"), "READ.ME\x84");
    EXPECT_EQ(zok::ascii_lower_copy("Read.ME"), "read.me");
}

TEST(Ascii, EqualIgnoringCaseNeedsTheSameLength) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"ZOKCONV.CFG", "zokconv.cfg", true}, {"Setup.Exe", "SETUP.EXE", true},
        {"", "", true},                       {"ZIP", "ZIPX", false},
        {"ZIPX", "ZIP", false},               {"ARJ", "ARC", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(zok::equal_ignoring_ascii_case(c.a, c.b), c.equal);
        EXPECT_EQ(zok::equal_ignoring_ascii_case(std::string(c.a), std::string(c.b)), c.equal);
    }
}

// Code points past a byte must not wrap onto a control byte (U+0100 is
// no NUL), and a byte above 0x7F in a negative char is none.
TEST(Ascii, ControlCharactersAreTheLow32AndDelete) {
    for (uint32_t c = 0; c < 256; ++c)
        EXPECT_EQ(zok::is_ascii_control(c), c < 0x20 || c == 0x7F) << c;
    for (uint32_t c : {0x100u, 0x11Bu, 0x17Fu, 0x2302u, 0x10FFFFu})
        EXPECT_FALSE(zok::is_ascii_control(c)) << c;
    EXPECT_FALSE(zok::is_ascii_control(char(0x9B)));
}

} // namespace
