// dos_mask_test.cpp - the mask rule sets side by side: every row is one
// mask and one name with the answer of each rule set, so a difference
// between them is visible and a change to one is caught where it shows.
#include <gtest/gtest.h>

#include <string>

#include "converter/search.h"
#include "installer/masks.h"
#include "platform/dos_commands.h"
#include "platform/dos_mask.h"

namespace {

struct Row {
    const char* mask;
    const char* name;
    bool command_line;
    bool archive_search;
    bool installer;
};

const Row rows[] = {
    // A "?" at the end of a part may stand for nothing, except in the search.
    {"A?.TXT", "A.TXT", true, false, true},
    {"A?.TXT", "AB.TXT", true, true, true},
    {"??", "A", true, false, true},
    {"??", "ABC", false, false, false},
    {"A??", "A", true, false, true},
    {"A??", "ABC", true, true, true},
    {"A??", "ABCD", false, false, false},
    {"?", "", true, false, true},
    // Inside a part a "?" always takes a character.
    {"A?C", "AC", false, false, false},
    // A name without a dot has an empty extension, except in the search.
    {"*.*", "README", true, false, true},
    {"*.*", "README.TXT", true, true, true},
    {"*.*", "README.", true, true, true},
    {"*.", "README", true, false, true},
    {"*.", "README.TXT", false, false, false},
    {"*", "README", true, true, true},
    {"*", "README.TXT", false, false, false},
    {"*X", "README", true, true, true},
    // A leading dot begins the extension.
    {"*", ".profile", false, false, false},
    {"*.*", ".profile", true, true, true},
    // The extension is what follows the last dot; the search lets a "*"
    // run to the name's last dot but the mask only to its own next one.
    {"*.TXT", "A.B.TXT", true, true, true},
    {"*.B.TXT", "A.B.TXT", true, false, true},
    {"*.HTM", "INDEX.HTML", false, false, false},
    // A "*" takes the rest of its part; what follows it there is ignored.
    {"ABC*", "ABCDEFGH", true, true, true},
    {"A*B", "AXYZ", true, true, true},
    // Letter case: ASCII letters only, not the letters of code page 437.
    {"readme.txt", "README.TXT", true, true, true},
    {"\x84*.*", "\x84X.TXT", true, true, true},
    {"\x84*.*", "\x8EX.TXT", false, false, false},
    // Folders count only for the installer; elsewhere a slash is a
    // character of the name.
    {"*.TXT", "DOC\\A.TXT", true, true, true},
    {"A*.TXT", "DOC\\A1.TXT", false, false, true},
    {"DOC\\*.*", "DOC\\SUB\\B.EXE", true, true, true},
    {"DOC\\*.*", "A.TXT", false, false, false},
    {"DOC\\A*.*", "A\\DOC\\A.TXT", false, false, false},
    {"README", "DOC\\README", false, false, false},
    {"DOC\\README", "doc/readme", false, false, true},
    {"C:*.TXT", "A.TXT", false, false, true},
    {"C:*.TXT", "D:A.TXT", false, false, true},
    {"", "", true, true, true},
    {"", "A", false, false, false},
};

std::string row_text(const Row& r) { return std::string(r.mask) + " vs " + r.name; }

TEST(DosMask, EachRuleSetGivesItsAnswers) {
    for (const Row& r : rows) {
        SCOPED_TRACE(row_text(r));
        EXPECT_EQ(platform::dos_mask_match(r.mask, r.name, platform::mask_rules_command_line),
                  r.command_line);
        EXPECT_EQ(platform::dos_mask_match(r.mask, r.name, platform::mask_rules_archive_search),
                  r.archive_search);
        EXPECT_EQ(platform::dos_mask_match(r.mask, r.name, platform::mask_rules_installer),
                  r.installer);
        // zok's selections of entries read folders as the installer does.
        EXPECT_EQ(platform::dos_mask_match(r.mask, r.name, platform::mask_rules_archive_names),
                  r.installer);
    }
}

// The tests of the command layer, the converter and the installer call
// these by their own names: each must be its rule set.
TEST(DosMask, EachUseMatchesWithItsOwnRuleSet) {
    for (const Row& r : rows) {
        SCOPED_TRACE(row_text(r));
        EXPECT_EQ(platform::dos_wildcard_match(r.mask, r.name), r.command_line);
        EXPECT_EQ(zokconv::match_mask(r.mask, r.name), r.archive_search);
        EXPECT_EQ(installer::matches_mask(r.mask, r.name), r.installer);
    }
}

} // namespace
