// dos_name_test.cpp - archived names to platform paths and back, the PC
// glyphs of control bytes, and names that would reach outside the
// destination.
#include "archive/dos_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <string>

#include "archive/cp437.h"

namespace {

// The converter returns a length and the string is built from it, because byte 0 without glyphs is
// a valid one-byte result that a zero-terminated copy would lose.
std::string utf8_of(uint8_t byte, bool glyphs) {
    char out[4];
    size_t n = zok::cp437_to_utf8(byte, glyphs, out);
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 3u);
    return std::string(out, n);
}

// The marker text tells a refusal apart from an empty result, which is valid for an empty name.
// The capacity passed on includes the terminating zero.
std::string to_path(const std::string& dos, size_t capacity = 512) {
    std::string out(capacity, '\0');
    if (!zok::dos_name_to_path(dos.c_str(), &out[0], capacity)) return "<false>";
    return out.c_str();
}

// Same scheme as to_path, with the choice of glyphs for control bytes passed through.
std::string to_display(const std::string& dos, bool glyphs, size_t capacity = 512) {
    std::string out(capacity, '\0');
    if (!zok::dos_name_to_display(dos.c_str(), glyphs, &out[0], capacity)) return "<false>";
    return out.c_str();
}

// The opposite direction: UTF-8 with slashes in, code page bytes with backslashes out.
std::string to_dos(const std::string& path, size_t capacity = 512) {
    std::string out(capacity, '\0');
    if (!zok::path_to_dos_name(path.c_str(), &out[0], capacity)) return "<false>";
    return out.c_str();
}

// The upper half recomputed with the C library's own IBM437 converter.
TEST(DosName, test_upper_half_matches_iconv_ibm437) {
    // The converter is an independent reference for the table, but not every C library ships it,
    // hence the skip instead of a failure.
    iconv_t cd = iconv_open("UTF-8", "IBM437");
    if (cd == iconv_t(-1)) GTEST_SKIP() << "no IBM437 converter in this C library";
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        char in[1] = {char(byte)};
        char out[8];
        char* in_p = in;
        char* out_p = out;
        size_t in_left = 1, out_left = sizeof out;
        // iconv moves both pointers and lowers both counts, so they are set afresh for each byte,
        // and the bytes written are the buffer size less what is left.
        ASSERT_NE(iconv(cd, &in_p, &in_left, &out_p, &out_left), size_t(-1)) << byte;
        EXPECT_EQ(utf8_of(uint8_t(byte), false), std::string(out, sizeof out - out_left)) << byte;
        // Glyphs concern control bytes only, so asking for them must not alter the upper half.
        EXPECT_EQ(utf8_of(uint8_t(byte), true), std::string(out, sizeof out - out_left)) << byte;
    }
    iconv_close(cd);
}

TEST(DosName, test_known_code_page_437_characters) {
    EXPECT_EQ(utf8_of(0x81, false), "\u00FC"); // ü
    EXPECT_EQ(utf8_of(0x9E, false), "\u20A7"); // ₧
    EXPECT_EQ(utf8_of(0xC9, false), "\u2554"); // ╔
    EXPECT_EQ(utf8_of(0xE1, false), "\u00DF"); // ß
    EXPECT_EQ(utf8_of(0xFF, false), "\u00A0"); // no-break space
}

// The range stops before 0x7F, since DEL has a glyph of its own and is tested with the control
// bytes.
TEST(DosName, test_ascii_is_itself) {
    for (int byte = 0x20; byte < 0x7F; ++byte)
        for (bool glyphs : {false, true})
            EXPECT_EQ(utf8_of(uint8_t(byte), glyphs), std::string(1, char(byte)));
}

TEST(DosName, test_control_bytes_give_pc_glyphs_only_when_asked) {
    for (int byte = 0x00; byte < 0x20; ++byte)
        EXPECT_EQ(utf8_of(uint8_t(byte), false), std::string(1, char(byte)));
    EXPECT_EQ(utf8_of(0x7F, false), "\x7F");
    EXPECT_EQ(utf8_of(0x01, true), "\u263A"); // ☺
    EXPECT_EQ(utf8_of(0x0D, true), "\u266A"); // ♪
    EXPECT_EQ(utf8_of(0x1B, true), "\u2190"); // ESC: the left arrow
    EXPECT_EQ(utf8_of(0x7F, true), "\u2302"); // ⌂
    EXPECT_EQ(utf8_of(0x00, true), " ");      // a blank cell
    for (int byte = 0x01; byte < 0x20; ++byte) {
        std::string g = utf8_of(uint8_t(byte), true);
        // A first byte above 0x7F begins a multi-byte sequence, so no raw control byte can lead
        // the result.
        EXPECT_GT(uint8_t(g[0]), 0x7F) << byte; // never a control byte itself
    }
}

TEST(DosName, test_backslashes_become_slashes) {
    EXPECT_EQ(to_path("DIR\\SUB\\FILE.TXT"), "DIR/SUB/FILE.TXT");
    EXPECT_EQ(to_path("FILE"), "FILE");
    EXPECT_EQ(to_path(""), "");
}

TEST(DosName, test_upper_bytes_become_utf8) {
    EXPECT_EQ(to_path("M\x81LLER\\\x84RGER.TXT"), "M\u00FCLLER/\u00E4RGER.TXT");
}

// A path must keep the archived bytes to name the same file, while the display form with glyphs
// turns ESC into an arrow, so that a name cannot send an escape sequence to the terminal.
TEST(DosName, test_control_bytes_stay_in_paths_and_become_glyphs_on_display) {
    EXPECT_EQ(to_path("A\x1B[2JB"), "A\x1B[2JB");
    EXPECT_EQ(to_display("A\x1B[2JB", false), "A\x1B[2JB");
    EXPECT_EQ(to_display("A\x1B[2JB", true), "A\u2190[2JB");
    EXPECT_EQ(to_display("D\\\x81", true), "D/\u00FC");
}

TEST(DosName, test_result_that_does_not_fit_is_refused) {
    // "\x81" takes 2 bytes in UTF-8, so "A\x81" needs 3 plus the zero.
    EXPECT_EQ(to_path("A\x81", 4), "A\u00FC");
    EXPECT_EQ(to_path("A\x81", 3), "<false>");
    EXPECT_EQ(to_path("ABC", 4), "ABC");
    EXPECT_EQ(to_path("ABC", 3), "<false>");
    EXPECT_EQ(to_path("", 1), "");
    char untouched = 'q';
    // Even an empty name needs room for its zero: capacity 1 is enough, 0 is refused.
    EXPECT_FALSE(zok::dos_name_to_path("", &untouched, 0));
    // The box corner takes three bytes in UTF-8, four with the zero.
    EXPECT_EQ(to_display("\xC9", true, 4), "\u2554");
    EXPECT_EQ(to_display("\xC9", true, 3), "<false>");
}

// The bytes next to the letters ('@', '[', '`', '{') and an accented
// letter name no drive.
TEST(DosName, test_drive_numbers_count_from_a) {
    const struct {
        const char* path;
        int number;
    } cases[] = {{"A:", 1},  {"a:\\X", 1}, {"C:FILE", 3}, {"z:", 26}, {"Z:\\", 26},
                 {"@:", 0},  {"[:", 0},    {"`:", 0},     {"{:", 0},  {"\x81:", 0},
                 {"1:", 0},  {"C", 0},     {"", 0},       {"CD:", 0}, {":C", 0},
                 {"\\C:", 0}};
    for (const auto& c : cases) EXPECT_EQ(zok::dos_drive_number(c.path), c.number) << c.path;
}

TEST(DosName, test_names_reaching_outside_are_unsafe) {
    for (const char* name : {"", "\\ETC\\PASSWD", "/etc/passwd", "C:FILE", "c:\\FILE", "Z:",
                             "..", "..\\X", "A\\..\\..\\X", "A\\..", "A/../X", "../X",
                             "A\\B\\..", "..\\", "A\\..\\",
                             // Control bytes, which no DOS name holds.
                             "A\nB", "DIR\\\x1B[2J", "\x7F", "TAB\tNAME", "\x01"})
        EXPECT_TRUE(zok::dos_name_is_unsafe(name)) << name;
}

// Near misses stay allowed: three dots or dots joined to other characters are ordinary names, a
// digit or an upper byte before the colon is no drive letter, and a colon in a later component
// names no drive.
TEST(DosName, test_ordinary_names_are_safe) {
    for (const char* name : {"FILE.TXT", "DIR\\FILE", "A\\B\\C", "...", "..A", "A..",
                             "A\\...\\B", ".\\FILE", ".", "A.\\B", "1:X", "A\\C:X",
                             "\x81:X", "DIR\\"})
        EXPECT_FALSE(zok::dos_name_is_unsafe(name)) << name;
}

TEST(DosName, test_platform_paths_become_dos_names) {
    EXPECT_EQ(to_dos("dir/sub/file.txt"), "dir\\sub\\file.txt");
    EXPECT_EQ(to_dos("M\u00FCLLER/\u2554.TXT"), "M\x81LLER\\\xC9.TXT");
    EXPECT_EQ(to_dos("nbsp\u00A0"), "nbsp\xFF");
    EXPECT_EQ(to_dos(""), "");
}

// This holds only while no two upper bytes share a character; a duplicate in the table would send
// one of them back as the other.
TEST(DosName, test_every_upper_byte_round_trips) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        std::string dos(1, char(byte));
        EXPECT_EQ(to_dos(to_path(dos)), dos) << byte;
    }
}

TEST(DosName, test_characters_without_a_cp437_byte_are_refused) {
    EXPECT_EQ(to_dos("euro\u20AC"), "<false>");
    EXPECT_EQ(to_dos("\u263A"), "<false>"); // a glyph names a control byte on screen only
    // U+0085 is a control character in Unicode. Passing its number through as a byte would turn it
    // into 0x85, the letter à in this code page.
    EXPECT_EQ(to_dos("c1\u0085"), "<false>");
    EXPECT_EQ(to_dos("emoji\U0001F600"), "<false>");
    EXPECT_EQ(to_dos("back\\slash"), "<false>"); // would become a separator
    // Control characters: no DOS name holds them.
    for (const char* path : {"tab\there", "new\nline", "esc\x1B[2J", "del\x7F", "\x01"})
        EXPECT_EQ(to_dos(path), "<false>") << path;
}

// The list covers stray and missing continuation bytes, overlong forms, a surrogate, a value above
// U+10FFFF and leads that UTF-8 does not have. Overlong forms matter most here: C0 AF decoded
// loosely gives 0x2F, a slash, and so a separator the input never showed.
TEST(DosName, test_malformed_utf8_is_refused) {
    for (const char* path : {"\x80", "a\xC3", "\xC3(", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                             "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xFF", "\xE2\x95"})
        EXPECT_EQ(to_dos(path), "<false>") << path;
}

// Texts (not names): control characters and zero bytes are kept; the
// conversion stops at the first character without a byte or the first
// malformed sequence, and what came before it is kept.
TEST(DosName, test_utf8_text_to_cp437_stops_at_the_first_character_it_cannot_encode) {
    const struct {
        std::string utf8;
        size_t stop;
        std::string cp437;
    } cases[] = {
        {"", 0, ""},
        {"plain", 5, "plain"},
        {"M\u00FCller \u2554\u00A0", 13, "M\x81ller \xC9\xFF"},
        {std::string("tab\tnul\0\x1B\x7F", 10), 10, std::string("tab\tnul\0\x1B\x7F", 10)},
        {"ab\u20ACcd", 2, "ab"},          // the euro sign
        {"\u00E9\u263A", 2, "\x82"},       // a glyph names a control byte on screen only
        {"x\U0001F600", 1, "x"},
        {"ok\xC3", 2, "ok"},              // cut short
        {"\xC3(", 0, ""},
        {"a\xC0\xAF", 1, "a"},             // overlong
        {"a\xED\xA0\x80", 1, "a"},         // a surrogate
        {"\x80", 0, ""},
    };
    for (const auto& c : cases) {
        std::string out = "old";
        EXPECT_EQ(zok::utf8_to_cp437(c.utf8, &out), c.stop) << c.utf8;
        EXPECT_EQ(out, c.cp437) << c.utf8;
    }
}

TEST(DosName, test_dos_name_that_does_not_fit_is_refused) {
    EXPECT_EQ(to_dos("abc", 4), "abc");
    EXPECT_EQ(to_dos("abc", 3), "<false>");
    EXPECT_EQ(to_dos("\u00FC\u00FC", 3), "\x81\x81"); // 4 UTF-8 bytes, 2 DOS bytes
    char untouched = 'q';
    EXPECT_FALSE(zok::path_to_dos_name("", &untouched, 0));
}

} // namespace
