// selection_test.cpp - the words of zok t, l, x and d: masks against the
// last part of a name or beneath a folder, exact names (a directory with
// what it holds) that look at letter case first, and the words that picked
// nothing.
#include <gtest/gtest.h>

#include "tools/zok/selection.h"

namespace {

using zok_cli::CaseClash;
using zok_cli::make_selection;
using zok_cli::selected;
using zok_cli::selection_misses;

struct Case {
    std::vector<std::string> words;
    std::vector<std::string> picked;
};

void expect_picks(const std::vector<std::string>& entries, const Case& c,
                  CaseClash clash = CaseClash::pick_all) {
    SCOPED_TRACE(c.words.empty() ? "(none)" : c.words[0]);
    zok_cli::Selection s = make_selection(c.words, entries, clash);
    std::vector<std::string> picked;
    for (const std::string& e : entries)
        if (selected(&s, e)) picked.push_back(e);
    EXPECT_EQ(picked, c.picked);
}

TEST(Selection, MasksAndExactNames) {
    const std::vector<std::string> entries = {"docs", "docs/README.TXT", "docs/sub/a.txt",
                                              "docs2/b.txt", "setup.exe"};
    const Case cases[] = {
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
    for (const Case& c : cases) expect_picks(entries, c);
}

// Entries that differ only in letter case are each reached by their own
// spelling; case is ignored only for a name no entry has as written.
TEST(Selection, ANamePicksItsExactEntriesBeforeIgnoringCase) {
    const std::vector<std::string> entries = {"cs", "cs/README.TXT", "cs/readme.txt",
                                              "docs/Guide.txt", "Pics/a.gif", "pics/b.gif"};
    const Case cases[] = {
        {{"cs/readme.txt"}, {"cs/readme.txt"}},
        {{"cs\\README.TXT"}, {"cs/README.TXT"}},
        {{"cs/Readme.txt"}, {"cs/README.TXT", "cs/readme.txt"}},
        {{"DOCS/GUIDE.TXT"}, {"docs/Guide.txt"}},
        {{"CS"}, {"cs", "cs/README.TXT", "cs/readme.txt"}},
        {{"pics"}, {"pics/b.gif"}},
        {{"PICS"}, {"Pics/a.gif", "pics/b.gif"}},
    };
    for (const Case& c : cases) expect_picks(entries, c);

    // A command that deletes takes none of the entries a name fits only
    // when case is ignored, if they differ among themselves.
    const Case deleting[] = {
        {{"cs/readme.txt"}, {"cs/readme.txt"}},
        {{"cs/Readme.txt"}, {}},
        {{"PICS"}, {}},
        {{"DOCS/GUIDE.TXT"}, {"docs/Guide.txt"}},
    };
    for (const Case& c : deleting) expect_picks(entries, c, CaseClash::pick_none);
}

TEST(Selection, AMaskWithAFolderPartPicksInThatFolderAndBelow) {
    const std::vector<std::string> entries = {"d",           "d/a.txt",           "d/sub",
                                              "d/sub/b.txt", "d/sub/deep/c.TXT", "d/sub/d.bin",
                                              "e/sub/b.txt", "d/subway/e.txt"};
    const Case cases[] = {
        {{"d/sub/*.txt"}, {"d/sub/b.txt", "d/sub/deep/c.TXT"}},
        {{"D\\SUB\\*.TXT"}, {"d/sub/b.txt", "d/sub/deep/c.TXT"}},
        {{"./d//sub/*.txt"}, {"d/sub/b.txt", "d/sub/deep/c.TXT"}},
        {{"d/sub/deep/*.*"}, {"d/sub/deep/c.TXT"}},
        {{"d/sub/*.*"}, {"d/sub/b.txt", "d/sub/deep/c.TXT", "d/sub/d.bin"}}, // not d/subway
        {{"d/s*"}, {"d/sub"}}, // the last part of the names in d and below
        {{"*.txt"}, {"d/a.txt", "d/sub/b.txt", "d/sub/deep/c.TXT", "e/sub/b.txt", "d/subway/e.txt"}},
        {{"x/*.txt"}, {}},
    };
    for (const Case& c : cases) expect_picks(entries, c);

    // Wildcards stand in the last part only.
    EXPECT_EQ(zok_cli::word_not_selecting({"d/sub/*.txt", "*.txt", "name"}), nullptr);
    const std::vector<std::string> words = {"ok.txt", "*/sub/*.txt"};
    const std::string* bad = zok_cli::word_not_selecting(words);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(*bad, "*/sub/*.txt");
}

TEST(Selection, EveryWordThatPicksNothingIsReported) {
    const std::vector<std::string> entries = {"docs", "docs/a", "x.txt", "cs/A.TXT", "cs/a.txt"};
    zok_cli::Selection s = make_selection({"docs", "gone.txt", "*.none", "DOCS/A", "q/*.txt",
                                           "*.txt", "cs/A.txt"},
                                          entries, CaseClash::pick_none);
    for (const std::string& e : entries) selected(&s, e);
    EXPECT_EQ(selection_misses(s),
              std::vector<std::string>({"gone.txt: not in the archive", "*.none: matches no entry",
                                        "q/*.txt: matches no entry",
                                        "cs/A.txt: entries that differ only in letter case have "
                                        "this name; give the name as the one meant is written"}));
    EXPECT_FALSE(zok_cli::selection_has_names({"*.txt", "d/*.*"}));
    EXPECT_TRUE(zok_cli::selection_has_names({"*.txt", "d/a"}));
}

} // namespace
