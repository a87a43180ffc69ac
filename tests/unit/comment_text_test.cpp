// comment_text_test.cpp - comment files into the archive's form and back:
// what is converted, what is kept byte for byte, and where a character
// without a code page 437 form is reported.
#include <gtest/gtest.h>

#include <string>

#include "tools/zok/comment_text.h"

namespace {

using zok_cli::comment_for_people;
using zok_cli::comment_to_archive_form;
using zok_cli::CommentProblem;

TEST(CommentText, FilesInDosFormAreKeptAndOthersConverted) {
    struct Case {
        const char* what;
        std::string file;
        std::string archived;
    } cases[] = {
        {"ascii with bare line feeds", "one\ntwo\n", "one\r\ntwo\r\n"},
        {"utf-8 with bare line feeds", "caf\xC3\xA9 \xE2\x95\x90\n", "caf\x82 \xCD\r\n"},
        {"utf-8 with CR LF", "\xC3\xA9t\xC3\xA9\r\n", "\x82t\x82\r\n"},
        {"a byte-order mark is dropped", "\xEF\xBB\xBF\xC3\xA9\n", "\x82\r\n"},
        {"CR LF lines stay", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
        {"one CR anywhere keeps the line feeds", "a\nb\rc\n", "a\nb\rc\n"},
        // Code page 437 bytes that are no valid UTF-8: ANSI art in DOS form.
        {"code page 437 bytes", "\x1B[1;31m\xC9\xCD\xBB\x1B[0m", "\x1B[1;31m\xC9\xCD\xBB\x1B[0m"},
        {"code page 437 with line feeds gets CR LF", "\xC9\xCD\n", "\xC9\xCD\r\n"},
        {"no line end at all", "plain", "plain"},
        {"zero bytes pass", std::string("a\0b\xC3\xA9", 5), std::string("a\0b\x82", 4)},
        {"utf-8 cut short is not utf-8", "\xC3\xA9\xC3", "\xC3\xA9\xC3"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = "old";
        CommentProblem problem;
        ASSERT_TRUE(comment_to_archive_form(c.file, &out, &problem));
        EXPECT_EQ(out, c.archived);
    }
}

TEST(CommentText, ACharacterWithoutCodePage437FormIsRefusedWithItsPlace) {
    struct Case {
        std::string file;
        size_t line, column;
        uint32_t code_point;
    } cases[] = {
        {"ok line\nprice: 5 \xE2\x82\xAC\n", 2, 10, 0x20AC},  // the euro sign
        {"\xC3\xA9\xF0\x9F\x98\x80", 1, 2, 0x1F600},          // columns count characters
        {"\xEF\xBB\xBFx\r\n\xE2\x98\xBA", 2, 1, 0x263A},     // a glyph is no control byte
    };
    for (const Case& c : cases) {
        std::string out;
        CommentProblem problem;
        EXPECT_FALSE(comment_to_archive_form(c.file, &out, &problem));
        EXPECT_EQ(problem.line, c.line);
        EXPECT_EQ(problem.column, c.column);
        EXPECT_EQ(problem.code_point, c.code_point);
    }
}

TEST(CommentText, ForPeopleIsUtf8WithLineFeedsUpToCtrlZ) {
    EXPECT_EQ(comment_for_people("caf\x82\r\n\xCD\xCD\r\nlast"), "caf\xC3\xA9\n\xE2\x95\x90\xE2\x95\x90\nlast");
    EXPECT_EQ(comment_for_people("\x1B[1mbold\r\n\x1A trailing junk"), "\x1B[1mbold\n");
    EXPECT_EQ(comment_for_people("lone\rCR\n"), "lone\rCR\n");
    // What -u writes comes back unchanged through -z.
    std::string archived = "\xC9\xCD\xBB caf\x82\r\n\xB3 x \xB3\r\n";
    std::string back;
    CommentProblem problem;
    ASSERT_TRUE(comment_to_archive_form(comment_for_people(archived), &back, &problem));
    EXPECT_EQ(back, archived);
}

} // namespace
