// installer_parse_test.cpp - splitting a script line into arguments: the
// examples and traps of the language, table by table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/installer_fixture.h"

using installer_test::ScriptRun;

namespace {

// Parses one line into the run's own argument table and copies the texts out, so a later call does
// not change an earlier result. The number, quoted flag and raw name of each entry stay readable
// in r.s.arguments until the next parse.
std::vector<std::string> split(ScriptRun& r, const std::string& line, bool substitute = true) {
    int n = installer::parse_arguments(r.s, line.c_str(), substitute);
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) texts.push_back(r.s.arguments.entries[i].text);
    return texts;
}

TEST(ParseArguments, SplitsAsTheLanguageSays) {
    struct Case {
        const char* line;
        std::vector<std::string> texts;
    };
    // A '-' is a sign only where a value may start: "A<=-3" ends in "-3", but "5-3" gives three
    // arguments. A ';' starts a comment after a blank or comma, yet stays text inside a word, as
    // in "abc;x". Two commas enclose an empty argument, while the comma that ends "x," adds none.
    const Case cases[] = {
        {"X=5", {"X", "=", "5"}},
        {"A<=-3", {"A", "<=", "-3"}},
        {"5-3", {"5", "-", "3"}},
        {"5 - -3", {"5", "-", "-3"}},
        {"-7 / 2", {"-7", "/", "2"}},
        {"*5", {"*", "5"}},
        {"a*b%c", {"a", "*", "b", "%", "c"}},
        {"x != -1", {"x", "!=", "-1"}},
        {"a,,b", {"a", "", "b"}},
        {"abc;x", {"abc;x"}},
        {"x ; a comment", {"x"}},
        {"x,; a comment", {"x"}},
        {"\"a, b; c\" d", {"a, b; c", "d"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"\"", {""}},
        {"\"open", {"\"open"}},
        {"\"abc\"def", {"\"abc\"def"}},
        {"C:\\MY-APP", {"C:\\MY", "-", "APP"}},
        {"\"C:\\MY-APP\\BIN\"", {"C:\\MY-APP\\BIN"}},
        {"*.EXE", {"*", ".EXE"}},
        {"\"*.EXE\"", {"*.EXE"}},
        {"\"a\\nb\\tc\\\\d\\be\"", {"a\n\rb\tc\\d\be"}},
        {"  \t spaced   out  ", {"spaced", "out"}},
    };
    for (const Case& c : cases) {
        // Substitution is on, so a variable named like a word of the line would replace it; a new
        // run for each row starts without script variables.
        ScriptRun r;
        EXPECT_EQ(split(r, c.line), c.texts) << c.line;
    }
}

TEST(ParseArguments, SeventeenthArgumentAndBeyondAreIgnored) {
    ScriptRun r;
    std::string line;
    for (int i = 1; i <= 18; ++i) line += std::to_string(i) + ",";
    std::vector<std::string> texts = split(r, line);
    // Stops the test on a wrong count, because back() on an empty vector is undefined.
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts.back(), "16");
    // Entries beyond the count read as empty texts with number 0.
    split(r, "a");
    // Entry 5 held "6" from the long line, so this also shows that a shorter parse clears what the
    // one before left.
    EXPECT_STREQ(r.s.arguments.entries[5].text, "");
    EXPECT_EQ(r.s.arguments.entries[5].number, 0);
}

TEST(ParseArguments, NumbersQuotingAndRawNames) {
    ScriptRun r;
    installer::set_variable(r.s, "x", "7");
    // Six comma-separated parts give seven arguments: the comma before "-0" does not make its '-'
    // a sign.
    split(r, "x, \"x\", X, \" +12abc\", 4294967297, -0");
    // Points into the table itself, so after the second split below the same pointer reads the new
    // entries.
    const installer::Argument* a = r.s.arguments.entries;
    EXPECT_STREQ(a[0].text, "7");  // a whole argument naming a variable
    EXPECT_FALSE(a[0].quoted);
    EXPECT_STREQ(a[0].raw_name, "x");
    EXPECT_STREQ(a[1].text, "x");  // a quoted name is text
    EXPECT_TRUE(a[1].quoted);
    EXPECT_STREQ(a[1].raw_name, "\"x\"");
    EXPECT_STREQ(a[2].text, "X");  // names are case-sensitive
    // Reading skips the blank and the plus sign and stops at the first letter.
    EXPECT_EQ(a[3].number, 12);
    // 4294967297 is 2^32 + 1, which leaves 1.
    EXPECT_EQ(a[4].number, 1);  // digits taken modulo 2^32
    // After a number, '-' is an operator of its own.
    EXPECT_STREQ(a[5].text, "-");
    EXPECT_STREQ(a[6].text, "0");

    // Without substitution the quotes stay and no variable is looked up.
    split(r, "x \"y\"", false);
    EXPECT_STREQ(a[0].text, "x");
    EXPECT_STREQ(a[1].text, "\"y\"");
    EXPECT_FALSE(a[1].quoted);
}

TEST(ParseArguments, OverlongArgumentsAreCutNotSplit) {
    ScriptRun r;
    std::string longer(300, 'a');
    std::vector<std::string> texts = split(r, longer + " b \"" + std::string(400, 'q') + "\" c");
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], std::string(255, 'a'));
    EXPECT_EQ(texts[1], "b");
    // A quoted argument cut before its closing quote keeps its opening one.
    EXPECT_EQ(texts[2].size(), 255u);
    // The cut text is still read through to its closing quote; otherwise its tail would turn up as
    // further arguments.
    EXPECT_EQ(texts[3], "c");
    EXPECT_EQ(std::string(r.s.arguments.entries[0].raw_name), std::string(31, 'a'));
}

TEST(RecogniseCommand, WordsIgnoreCaseAndNeedABlankAfter) {
    struct Case {
        const char* text;
        installer::Command command;
    };
    // A blank, a tab or the end of the text ends a command word, but a comma does not. The whole
    // word must match, so "GotoXY" is not taken for GOTO.
    const Case cases[] = {
        {"text Hi", installer::Command::TEXT},
        {"TEXT", installer::Command::TEXT},
        {"TEXT,Hi", installer::Command::none},
        {"TEXTS", installer::Command::none},
        {"GotoXY 1,2", installer::Command::GOTOXY},
        {"GOTO x", installer::Command::GOTO},
        {"Exit\t3", installer::Command::EXIT},
        {"install", installer::Command::INSTALL},
    };
    for (const Case& c : cases) {
        const char* after = nullptr;
        EXPECT_EQ(installer::recognise_command(c.text, &after), c.command) << c.text;
    }
}

} // namespace
