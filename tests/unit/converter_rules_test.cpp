// converter_rules_test.cpp - the converter's small rules: its mask test, the
// ratio check, size replacement in file-list lines, the log's time stamp
// and name, and the DOS wildcard and template rules of the built-in
// commands.
#include <gtest/gtest.h>

#include <string>

#include "converter/comment.h"
#include "converter/convert.h"
#include "converter/converter.h"
#include "converter/search.h"
#include "platform/dos_commands.h"
#include "platform/local_date.h"
#include "platform/run.h"

namespace {

// Unlike the DOS wildcards tested further down, this mask needs a dot in the name when it has one
// itself, so *.* refuses README, and a lone star refuses FOO.ZIP. With several dots the star
// covers the earlier ones: in a.b.zip it takes a.b in front of .ZIP. A question mark stands for
// exactly one character, so F?O does not shrink to FO.
TEST(MatchMask, StarCoversOneNamePart) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "FOO.ZIP", true},    {"*.*", "README", false},   {"*", "README", true},
        {"*", "FOO.ZIP", false},     {"*.ZIP", "foo.zip", true}, {"*.ZIP", "foo.zipx", false},
        {"F?O.*", "FOO.ARJ", true},  {"F?O.*", "FO.ARJ", false}, {"FOO?.ZIP", "FOO.ZIP", false},
        {"*.*", "a.b.zip", true},    {"*.ZIP", "a.b.zip", true}, {"A*.Z*", "abc.zoo", true},
        {"", "", true},              {"", "a", false},           {"a", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zokconv::match_mask(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

// Meeting the ratio exactly is good enough; only exceeding it is too low. Below a million the
// comparison is exact: 999999 * 90 is 89999910, so 899999 passes with 89999900 and 900000 fails
// with 90000000. From a million on the last two digits of the new size stop counting, and 900099
// still passes where 900100 does not.
TEST(RatioCheck, BothFormsAsWritten) {
    struct Case {
        int64_t old_size, new_size;
        int ratio;
        bool too_low;
    } cases[] = {
        {1000, 901, 90, true},
        {1000, 900, 90, false},
        {5000000, 5000050, 100, true},    // growth with 100, though the divided form passes
        {5000000, 5000050, 101, false},
        {1000000, 900099, 90, false},     // divided form: 900000 < 9000 fails only from 900100
        {1000000, 900100, 90, true},
        {999999, 899999, 90, false},
        {999999, 900000, 90, true},
        {100, 100, 100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zokconv::ratio_too_low(c.old_size, c.new_size, c.ratio), c.too_low)
            << c.old_size << " " << c.new_size << " " << c.ratio;
}

// The new number ends in the column where the old one ended. A shorter one is padded with blanks
// in front, a longer one takes blanks from there, even the last blank behind the file name. The
// old number counts only with a blank before it and a blank or the line's end behind it; otherwise
// the line stays as it is.
TEST(ReplaceSize, KeepsLengthAndRightAlignment) {
    struct Case {
        const char* line;
        uint32_t old_size, new_size;
        const char* expected;
    } cases[] = {
        {"FOO.ZOK   12345 A file\r\n", 12345, 9876, "FOO.ZOK    9876 A file\r\n"},
        {"FOO.ZOK   12345 A file\r\n", 12345, 123456, "FOO.ZOK  123456 A file\r\n"},
        {"FOO.ZOK 12345 A file", 12345, 123456, "FOO.ZOK123456 A file"},
        {"FOO.ZOK12345 x", 12345, 1, "FOO.ZOK12345 x"},         // glued to the name
        {"FOO.ZOK 12345x", 12345, 1, "FOO.ZOK 12345x"},         // glued behind
        {"12345 at the start", 12345, 123456, "12345 at the start"},
        {" 12345 one blank", 12345, 123456, " 12345 one blank"}, // would take the first character
        {"  12345", 12345, 123456, " 123456"},
        {"no size here", 12345, 1, "no size here"},
        {"9 12345 99", 12345, 7, "9     7 99"},
        {"x12345 12345", 12345, 1, "x12345 12345"},              // only the first occurrence is tried
    };
    for (const Case& c : cases) {
        // The function edits the string in place and reports nothing here, so a refused case shows
        // only as a line equal to its input.
        std::string line = c.line;
        zokconv::replace_size(&line, c.old_size, c.new_size);
        EXPECT_EQ(line, c.expected) << c.line;
    }
}

// The fields are two digits wide with leading zeros and the year loses its century, so 2005 gives
// 05 and stamps keep one width in the log.
TEST(Log, StampFollowsTheDateOrder) {
    zokconv::LocalStamp when{1999, 12, 31, 23, 59, 58};
    EXPECT_EQ(zokconv::log_stamp(when, platform::date_order_day_first), "31/12/99 23:59:58 - ");
    EXPECT_EQ(zokconv::log_stamp(when, platform::date_order_month_first), "12/31/99 23:59:58 - ");
    EXPECT_EQ(zokconv::log_stamp(when, platform::date_order_year_first), "99/12/31 23:59:58 - ");
    zokconv::LocalStamp early{2005, 1, 2, 3, 4, 5};
    EXPECT_EQ(zokconv::log_stamp(early, platform::date_order_year_first), "05/01/02 03:04:05 - ");

    // The field that comes first decides: 0 for the month, 1 for the day, 2 for the year. %D and
    // %F are strftime shorthands for month/day/year and year-month-day, and the dash in %-d is a
    // padding flag to be skipped. An empty format falls back to month first.
    struct Case {
        const char* format;
        int order;
    } formats[] = {{"%d/%m/%y", 1}, {"%m/%d/%y", 0}, {"%Y-%m-%d", 2}, {"%D", 0},
                   {"%F", 2},       {"%e.%m.%Y", 1}, {"%-d.%-m.%Y", 1}, {"", 0},
                   {"%Y年%m月%d日", 2}};
    for (const auto& f : formats)
        EXPECT_EQ(platform::date_order_of_format(f.format), f.order) << f.format;

    // Only a dot in the last path component starts an extension. The one in zok.d must not be cut
    // at, or the log would land beside the folder instead of in it.
    EXPECT_EQ(zokconv::log_name_for("/opt/zok/zokconv"), "/opt/zok/zokconv.LOG");
    EXPECT_EQ(zokconv::log_name_for("/opt/zok.d/zokconv"), "/opt/zok.d/zokconv.LOG");
    EXPECT_EQ(zokconv::log_name_for("/opt/zok/ZOKCONV.EXE"), "/opt/zok/ZOKCONV.LOG");
}

// DOS rules are looser than the archive mask: *.* also takes a name without a dot, and a question
// mark at the end of a part may match nothing, so FOO?.C takes FOO.C and FOOD.C but not FOODS.C.
TEST(DosWildcards, MatchingAndTemplates) {
    struct Match {
        const char* pattern;
        const char* name;
        bool match;
    } matches[] = {
        {"*.*", "README", true},    {"*.*", "a.b.c", true},     {"*", "README", true},
        {"*", "a.txt", false},      {"*.TXT", "notes.txt", true}, {"?OO.*", "foo.c", true},
        {"FOO?.C", "FOO.C", true},  {"FOO?.C", "FOOD.C", true}, {"FOO?.C", "FOODS.C", false},
        {"$TMP$000.*", "$TMP$000", true}, {"$TMP$000.*", "$TMP$000.ZOK", true},
        {"$TMP$000.*", "$TMP$0001.ZOK", false},
    };
    for (const auto& m : matches)
        EXPECT_EQ(platform::dos_wildcard_match(m.pattern, m.name), m.match)
            << m.pattern << " " << m.name;

    // The two parts of a name are filled separately. A star copies the rest of the matching part,
    // a question mark the character at its own position: X?Z over abc gives XbZ. No dot is left
    // hanging when the extension comes out empty, and shell characters are plain text.
    struct Template {
        const char* templ;
        const char* name;
        const char* result;
    } templates[] = {
        {"FOO.*", "$TMP$000.ZOK", "FOO.ZOK"},
        {"a;rm -rf ~.*", "$TMP$001.ZOK", "a;rm -rf ~.ZOK"},
        {"*.BAK", "notes.txt", "notes.BAK"},
        {"X?Z.*", "abc.d", "XbZ.d"},
        {"FOO.*", "$TMP$000", "FOO"},
        {"NEW", "old.txt", "NEW"},
    };
    for (const auto& t : templates)
        EXPECT_EQ(platform::dos_apply_template(t.templ, t.name), t.result) << t.templ;
}

// Quotes may open in the middle of a word, and an empty pair still yields a word. Nothing is
// expanded: $HOME and the star come through as typed.
TEST(CommandWords, BlanksSplitAndQuotesGroup) {
    using V = std::vector<std::string>;
    EXPECT_EQ(platform::split_command_words("  unzip  -o\t-qq "), (V{"unzip", "-o", "-qq"}));
    EXPECT_EQ(platform::split_command_words("scan \"my dir\" a\"b c\"d"), (V{"scan", "my dir", "ab cd"}));
    EXPECT_EQ(platform::split_command_words("echo \"\" $HOME;*"), (V{"echo", "", "$HOME;*"}));
    EXPECT_EQ(platform::split_command_words(""), V{});
}

} // namespace
