// selection_test.cpp - the words of zok t, l, x and d: masks against the
// last part of a name, exact names (a directory with what it holds), and
// the names that picked nothing.
#include <gtest/gtest.h>

#include "tools/zok/selection.h"

namespace {

using zok_cli::make_selection;
using zok_cli::names_not_found;
using zok_cli::selected;

TEST(Selection, MasksAndExactNames) {
    const std::vector<std::string> entries = {"docs", "docs/README.TXT", "docs/sub/a.txt",
                                              "docs2/b.txt", "setup.exe"};
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> picked;
    } cases[] = {
        {{}, entries},
        {{"*.TXT"}, {"docs/README.TXT", "docs/sub/a.txt", "docs2/b.txt"}},
        {{"docs"}, {"docs", "docs/README.TXT", "docs/sub/a.txt"}}, // not docs2
        {{"./DOCS/"}, {"docs", "docs/README.TXT", "docs/sub/a.txt"}},
        {{"docs\\readme.txt"}, {"docs/README.TXT"}},
        {{"docs/sub/a.txt", "setup.exe"}, {"docs/sub/a.txt", "setup.exe"}},
        {{"README.TXT"}, {}}, // an exact name is the whole name
        {{"setup.ex"}, {}},
        {{"?etup.*", "docs2"}, {"docs2/b.txt", "setup.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.empty() ? "(none)" : c.words[0]);
        zok_cli::Selection s = make_selection(c.words);
        std::vector<std::string> picked;
        for (const std::string& e : entries)
            if (selected(&s, e)) picked.push_back(e);
        EXPECT_EQ(picked, c.picked);
    }
}

TEST(Selection, ExactNamesThatPickNothingAreReportedMasksAreNot) {
    zok_cli::Selection s = make_selection({"docs", "gone.txt", "*.none", "DOCS/A"});
    for (const char* e : {"docs", "docs/a", "x.txt"}) selected(&s, e);
    EXPECT_EQ(names_not_found(s), std::vector<std::string>({"gone.txt"}));
}

} // namespace
