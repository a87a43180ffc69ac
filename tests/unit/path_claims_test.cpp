// path_claims_test.cpp - which paths of zok x may be written while others
// are under way: not the same path, not one below a claimed path, not one
// that holds a claimed path; letter case and the spelling of the path
// ("./", doubled slashes) make no difference. A claim given back frees the
// way, a claim made twice needs giving back twice.
#include <gtest/gtest.h>

#include "platform/path.h"
#include "tools/zok/path_claims.h"

namespace {

using zok_cli::claim;
using zok_cli::claim_blocked;
using zok_cli::claim_key;
using zok_cli::give_back;
using zok_cli::PathClaims;

TEST(PathClaims, APathWaitsForTheClaimsItMeets) {
    PathClaims claims;
    claim(&claims, claim_key("docs/sub/a.txt"));
    claim(&claims, claim_key("setup.exe"));
    const struct {
        const char* path;
        bool blocked;
    } cases[] = {
        {"docs/sub/a.txt", true},     // the same path
        {"./DOCS//Sub/A.TXT", true},  // spelt otherwise
        {"docs/sub", true},           // a folder on its way
        {"docs", true},
        {"setup.exe/x", true},        // below a claimed path
        {"docs/sub/b.txt", false},    // beside it
        {"docs/sub2", false},
        {"doc", false},
        {"setup.ex", false},
        {"docs/sub/a.txt2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(claim_blocked(claims, claim_key(c.path)), c.blocked) << c.path;
}

// Where '\' separates folders (Windows) a path written with it meets the
// claims of the same folders; elsewhere it is a character of a name.
TEST(PathClaims, BackslashesSeparateWhereTheSystemSaysSo) {
    const bool splits = platform::windows_paths;
    EXPECT_EQ(zok_cli::tidy_path("a\\.\\b\\"), splits ? "a/b" : "a\\.\\b\\");
    PathClaims claims;
    claim(&claims, claim_key("DOCS\\SUB\\A.TXT"));
    claim(&claims, claim_key("SETUP.EXE"));
    const struct {
        const char* path;
        bool blocked;
    } cases[] = {
        {"DOCS\\SUB\\A.TXT", true},    // the same spelling
        {"docs/sub/a.txt", splits},    // the same path, other separators
        {"docs\\sub", splits},         // a folder on its way
        {"docs", splits},
        {"SETUP.EXE\\X", splits},      // below a claimed path
        {"docs\\sub\\b.txt", false},   // beside it
    };
    for (const auto& c : cases) EXPECT_EQ(claim_blocked(claims, claim_key(c.path)), c.blocked) << c.path;
}

TEST(PathClaims, ClaimsAreCountedAndGivenBack) {
    PathClaims claims;
    const std::string key = claim_key("a/b/c");
    claim(&claims, key);
    claim(&claims, key);
    give_back(&claims, key);
    EXPECT_TRUE(claim_blocked(claims, claim_key("a")));
    give_back(&claims, key);
    EXPECT_FALSE(claim_blocked(claims, claim_key("a")));
    EXPECT_FALSE(claim_blocked(claims, key));
    EXPECT_TRUE(claims.whole.empty() && claims.folders.empty());
}

} // namespace
