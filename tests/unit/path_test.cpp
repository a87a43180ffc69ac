// path_test.cpp - cutting paths at their last separator and joining them:
// the edges the callers rely on (no separator, the root, a trailing or a
// doubled separator, dots in folder names) in one table.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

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
    };
    // A backslash is a character on POSIX, a separator on Windows, where a
    // drive's root keeps its separator.
    const Case posix_cases[] = {{"a\\b.txt", "a\\b.txt", "", "n", 3}};
    const Case windows_cases[] = {
        {"a\\b.txt", "b.txt", "a", "a\\n", 3},
        {"C:\\b.txt", "b.txt", "C:\\", "C:\\n", 4},
        {"C:\\d\\b", "b", "C:\\d", "C:\\d\\n", none},
        {"a/b\\c", "c", "a/b", "a/b\\n", none},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    if (platform::windows_paths) all.insert(all.end(), std::begin(windows_cases), std::end(windows_cases));
    else all.insert(all.end(), std::begin(posix_cases), std::end(posix_cases));
    for (const Case& c : all) {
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
    // The separator added is the system's own ('\\' on Windows).
    for (const Case& c : cases) {
        const std::string folder = c.folder;
        std::string joined = c.joined;
        if (!folder.empty() && folder.back() != '/') joined[folder.size()] = platform::path_separator;
        EXPECT_EQ(platform::path_join(c.folder, "n"), joined) << c.folder;
    }
    if (platform::windows_paths) {
        EXPECT_EQ(platform::path_join("a\\", "n"), "a\\n");
    }
    // Folder and last part put back together name the same file.
    const std::vector<const char*> paths =
        platform::windows_paths ? std::vector<const char*>{"a\\b.txt", "\\b.txt", "a\\b\\c", "C:\\b"}
                                : std::vector<const char*>{"a/b.txt", "/b.txt", "a/b/c"};
    for (const char* path : paths)
        EXPECT_EQ(platform::path_join(platform::path_folder(path), platform::path_last_part(path)),
                  path);
}

TEST(Path, OwnFolderHoldsTheRunningProgram) {
    std::string folder;
    ASSERT_TRUE(platform::own_folder("ignored", &folder));
    char own[4096];
    ASSERT_TRUE(platform::own_path("ignored", own, sizeof own));
    EXPECT_EQ(platform::path_join(folder, platform::path_last_part(own)), own);
    EXPECT_TRUE(platform::path_is_absolute(folder)) << folder;
}

} // namespace
