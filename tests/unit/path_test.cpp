// path_test.cpp - cutting paths at their last separator and joining them:
// the edges the callers rely on (no separator, the root, a trailing or a
// doubled separator, dots in folder names) in one table.
#include <gtest/gtest.h>

#include <string>

#include "platform/path.h"
#include "platform/system.h"

namespace {

constexpr size_t none = std::string::npos;

TEST(Path, CutsAtTheLastSeparatorOnly) {
    struct Case {
        const char* path;
        const char* last_part;
        const char* folder;
        const char* beside; // path_beside(path, "n")
        size_t extension_dot;
    } cases[] = {
        {"b.txt", "b.txt", "", "n", 1},
        {"a/b.txt", "b.txt", "a", "a/n", 3},
        {"/b.txt", "b.txt", "/", "/n", 2},
        {"/", "", "/", "/n", none},
        {"", "", "", "n", none},
        {"a/b/", "", "a/b", "a/b/n", none},
        {"a//b", "b", "a/", "a//n", none},
        {"//b", "b", "/", "//n", none},
        {"x.d/b", "b", "x.d", "x.d/n", none},
        {"x.d/b.tar.gz", "b.tar.gz", "x.d", "x.d/n", 9},
        {"a/.profile", ".profile", "a", "a/n", 2},
        {"a/b.", "b.", "a", "a/n", 3},
        {"a\\b.txt", "a\\b.txt", "", "n", 3}, // a backslash is a character here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::path_last_part(c.path), c.last_part);
        EXPECT_EQ(platform::path_folder(c.path), c.folder);
        EXPECT_EQ(platform::path_beside(c.path, "n"), c.beside);
        EXPECT_EQ(platform::path_extension_dot(c.path), c.extension_dot);
    }
}

TEST(Path, JoinAddsOneSeparatorWhereNoneIs) {
    struct Case {
        const char* folder;
        const char* joined; // with the name "n"
    } cases[] = {
        {"", "n"}, {".", "./n"}, {"/", "/n"}, {"a", "a/n"}, {"a/", "a/n"}, {"/a/b", "/a/b/n"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::path_join(c.folder, "n"), c.joined) << c.folder;
    // Folder and last part put back together name the same file.
    for (const char* path : {"a/b.txt", "/b.txt", "a/b/c"})
        EXPECT_EQ(platform::path_join(platform::path_folder(path), platform::path_last_part(path)),
                  path);
}

TEST(Path, OwnFolderHoldsTheRunningProgram) {
    std::string folder;
    ASSERT_TRUE(platform::own_folder("ignored", &folder));
    char own[4096];
    ASSERT_TRUE(platform::own_path("ignored", own, sizeof own));
    EXPECT_EQ(platform::path_join(folder, platform::path_last_part(own)), own);
    EXPECT_EQ(folder[0], '/');
}

} // namespace
