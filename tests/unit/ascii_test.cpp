// ascii_test.cpp - letter case as DOS ignored it: the 26 ASCII letters fold,
// their neighbours in the character table and every byte above 0x7F do not.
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

} // namespace
