// installer_variables_test.cpp - the variable store, assignment arithmetic,
// comparisons, colour arguments and the destination that DestDir sets.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/installer_fixture.h"

using installer_test::ScriptRun;

namespace {

TEST(Variables, AssignmentArithmetic) {
    struct Case {
        const char* line;
        const char* value;
    };
    // Numbers are signed 32-bit and wrap on overflow. Division truncates toward zero and the
    // remainder takes the sign of the left side, so -7 gives -3 and -1. A zero divisor yields 0,
    // and the lowest number divided by -1 wraps to itself, a case that C++ leaves undefined and so
    // needs its own handling. Without an operator in the middle the first argument is stored as
    // text.
    const Case cases[] = {
        {"N = N + 1", "1"},          // N undefined: the text N has number 0
        {"N = 7 / 2", "3"},
        {"N = -7 / 2", "-3"},
        {"N = -7 % 2", "-1"},
        {"N = 5 - -3", "8"},
        {"N = 6 * -7", "-42"},
        {"N = 2147483647 + 1", "-2147483648"},
        {"N = 5 / 0", "0"},
        {"N = 5 % 0", "0"},
        {"N = -2147483648 / -1", "-2147483648"},
        {"N = -2147483648 % -1", "0"},
        {"N = abc", "abc"},
        {"N = a b", "a"},
        {"N = a b c", "a"},          // three arguments without an operator
        {"N = a b c d", "a"},
        {"N = \"\"", ""},
        {"N = \"two words\"", "two words"},
        {"N = \"" "0123456789012345678901234567890123456789012345678901234567890123456789"
         "0123456789012345678901234567890123456789012345678901234567890123456789\"",
         "0123456789012345678901234567890123456789012345678901234567890123456789"
         "012345678901234567890123456789012345678901234567890123456"},  // cut to 127
    };
    for (const Case& c : cases) {
        // A fresh run for each line keeps N undefined at the start, which the first case depends
        // on.
        ScriptRun r;
        r.script(c.line);
        EXPECT_EQ(r.var("N"), c.value) << c.line;
    }
}

TEST(Variables, SubstitutionOnlyOfWholeUnquotedArguments) {
    ScriptRun r;
    // Only the bare x becomes 7. X is a different name, has no value and prints as itself, and the
    // quoted x stays text. In the last line the Count being assigned must not be replaced, or the
    // result would go to a variable named 1.
    r.script("x = 7\nTEXT x, \"|\", X, \"|\", \"x\"\nCount = 1\nCount = Count + 1\n");
    EXPECT_EQ(r.row(1, 1, 7), "7|X|x  ");
    EXPECT_EQ(r.var("Count"), "2");
    EXPECT_EQ(r.var("count"), "<unset>");
}

TEST(Variables, NamesAreSignificantToThirtyOneCharacters) {
    ScriptRun r;
    const std::string name(31, 'n');
    // The two names differ only after character 31, so the second finds the value stored under the
    // first.
    r.script(name + "AAA = 1\nY = " + name + "BBB\n");
    EXPECT_EQ(r.var(name), "1");
    EXPECT_EQ(r.var("Y"), "1");
}

TEST(Variables, DestDirSetsTheDestination) {
    struct Case {
        const char* value;
        const char* stored;
    };
    // A backslash is added unless the value is empty or already ends in a backslash or colon; C:
    // therefore stays relative to the drive's current directory. A forward slash does not count as
    // a separator.
    const Case cases[] = {
        {"C:\\APP", "C:\\APP\\"},
        {"C:\\APP\\", "C:\\APP\\"},
        {"C:", "C:"},
        {"/opt/app", "/opt/app\\"},
        {"", ""},
    };
    for (const Case& c : cases) {
        ScriptRun r;
        installer::set_variable(r.s, "DestDir", c.value);
        // The variable and the setting must agree, so both get the completed form rather than the
        // text passed in.
        EXPECT_EQ(r.var("DestDir"), c.stored) << c.value;
        EXPECT_STREQ(r.s.settings.destination_prefix, c.stored) << c.value;
        EXPECT_FALSE(r.s.settings.destination_too_long);
    }
    // Only DestDir written so: destdir is an ordinary variable.
    ScriptRun r;
    r.script("destdir = \"C:\\APP\"\n");
    EXPECT_STREQ(r.s.settings.destination_prefix, "");
    // Unquoted, a path with '-' is arithmetic: C:\MY - APP is 0 - 0.
    r.script("DestDir = C:\\MY-APP\n");
    EXPECT_STREQ(r.s.settings.destination_prefix, "0\\");
}

TEST(Variables, DestDirThatDoesNotFitIsMarked) {
    ScriptRun r;
    // The limit is 127 characters including the added backslash. 127 letters would need 128, while
    // 126 letters and their own backslash fit exactly. The order matters too: the second call
    // shows that a value that fits clears the mark.
    installer::set_variable(r.s, "DestDir", std::string(127, 'd').c_str());
    EXPECT_TRUE(r.s.settings.destination_too_long);
    installer::set_variable(r.s, "DestDir", (std::string(126, 'd') + "\\").c_str());
    EXPECT_FALSE(r.s.settings.destination_too_long);
    EXPECT_EQ(std::string(r.s.settings.destination_prefix).size(), 127u);
}

TEST(Variables, TheFourHundredTenthNameRaisesNotEnoughMemory) {
    ScriptRun r;
    // These 409 names fill the store. Replacing v0 has to be tried before the next new name,
    // because that one ends the run with exit code 8.
    for (int i = 0; i < 409; ++i) installer::set_variable(r.s, ("v" + std::to_string(i)).c_str(), "x");
    EXPECT_FALSE(r.s.ending);
    installer::set_variable(r.s, "v0", "replaced");  // an existing name still takes a value
    EXPECT_FALSE(r.s.ending);
    installer::set_variable(r.s, "one_more", "x");
    EXPECT_TRUE(r.s.ending);
    EXPECT_EQ(r.s.exit_code, 8);
    EXPECT_NE(r.row(12).find("Not enough memory"), std::string::npos);
}

TEST(Variables, Comparisons) {
    struct Case {
        const char* line;
        bool result;
    };
    // Equality compares text without regard to case, while the order operators compare numbers:
    // abc and abd both count as 0, so neither is less, and 10 is above 9 although it sorts lower
    // as text. A lone ! means unequal, =! acts as equality, and <> is not an inequality test. An
    // undefined name stands for its own text, and a line without an operator is false.
    const Case cases[] = {
        {"abc = ABC", true},   {"abc < abd", false}, {"abc != abd", true},
        {"10 > 9", true},      {"5 <> 6", false},    {"5 == 5", true},
        {"5 =! 5", true},      {"3 >= 3", true},     {"3 <= 2", false},
        {"2 ! 3", true},       {"x = \"2\"", false}, {"2 = \"2\"", true},
        {"AVPresent = 1", false}, {"\"\" = \"\"", true}, {"a b c", false},
    };
    for (const Case& c : cases) {
        ScriptRun r;
        // The parsed arguments stay in the script state, where the comparison reads them, so
        // parsing has to come first.
        installer::parse_arguments(r.s, c.line, true);
        EXPECT_EQ(installer::evaluate_comparison(r.s), c.result) << c.line;
    }
}

TEST(Variables, ColourArguments) {
    ScriptRun r;
    installer::set_variable(r.s, "Back", "blue");
    // Back takes two steps, first to its value blue and then to colour 1. 65550 is 65536 + 14,
    // which leaves 14, and an unknown name such as pink gives 0. Arguments are counted from 0.
    installer::parse_arguments(r.s, "LightMagenta, white, Back, 12, 65550, pink", true);
    EXPECT_EQ(installer::colour_argument(r.s, 0), 13);
    EXPECT_EQ(installer::colour_argument(r.s, 1), 15);
    EXPECT_EQ(installer::colour_argument(r.s, 2), 1);
    EXPECT_EQ(installer::colour_argument(r.s, 3), 12);
    EXPECT_EQ(installer::colour_argument(r.s, 4), 14);  // low 16 bits
    EXPECT_EQ(installer::colour_argument(r.s, 5), 0);
}

} // namespace
