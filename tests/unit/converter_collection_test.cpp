// converter_collection_test.cpp - the rules behind converting collections:
// the options and their values on the command line, the split into parts
// by a stable hash, the report's JSON lines, and where the log goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/converter.h"
#include "converter/report.h"
#include "converter/search.h"
#include "converter/shard.h"
#include "tests/support/process.h"

namespace {

using zokconv::Arguments;
using zokconv::CommandLine;
using zokconv::Options;

// The values pinned here were computed by a separate implementation of
// FNV-1a and the finalizer: machines that disagree on them would split a
// collection differently.
TEST(Shard, TheHashIsFixedByItsDefinition) {
    EXPECT_EQ(zokconv::stable_hash(""), 17280346270528514342ull);
    EXPECT_EQ(zokconv::stable_hash("a"), 9413272369427828315ull);
    EXPECT_EQ(zokconv::stable_hash("shelf1/a1.zip"), 13133328205711185905ull);
    EXPECT_EQ(zokconv::stable_hash("files/\xE9t\xE9.zip"), 8293962971195813748ull);
    const zokconv::Shard second{2, 4}, whole{1, 1};
    EXPECT_TRUE(zokconv::in_shard(second, "shelf1/a1.zip")); // 13133328205711185905 % 4 = 1
    EXPECT_FALSE(zokconv::in_shard(second, "a"));
    EXPECT_TRUE(zokconv::in_shard(whole, "a"));
}

TEST(Shard, PartsAreKOfN) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t part, count;
    } cases[] = {
        {"1/4", true, 1, 4}, {"4/4", true, 4, 4},  {"1/1", true, 1, 1},  {"0/4", false, 0, 0},
        {"5/4", false, 0, 0}, {"1/0", false, 0, 0}, {"1", false, 0, 0},   {"1/4x", false, 0, 0},
        {"/4", false, 0, 0},  {"1//4", false, 0, 0}, {"-1/4", false, 0, 0}, {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        zokconv::Shard shard;
        EXPECT_EQ(zokconv::parse_shard(c.text, &shard), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(shard.part, c.part) << c.text;
            EXPECT_EQ(shard.count, c.count) << c.text;
        }
    }
}

// An option's value is its own, never an archive argument, in either form
// (--name VALUE, --name=VALUE; -j N, -jN).
TEST(CommandLineOptions, ValuesAreNeverArchives) {
    Options options;
    Arguments a;
    ASSERT_EQ(zokconv::parse_command_line({"-j", "4", "--shard", "2/3", "--report", "r.jsonl", "x",
                                           "--max-depth=3", "--max-inside", "50", "--reserve", "2G",
                                           "--list", "-0", "-r", "y"},
                                          &options, &a),
              CommandLine::ok);
    EXPECT_EQ(a.archives, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(a.jobs, 4u);
    EXPECT_EQ(a.shard.part, 2u);
    EXPECT_EQ(a.shard.count, 3u);
    EXPECT_EQ(a.report_file, "r.jsonl");
    EXPECT_TRUE(a.list);
    EXPECT_TRUE(a.nul_separated);
    EXPECT_TRUE(options.recurse_subdirs);
    EXPECT_EQ(options.limits.max_depth, 3);
    EXPECT_EQ(options.limits.max_inside, 50u);
    EXPECT_EQ(options.limits.disk_reserve, int64_t(2) << 30);

    Options nested;
    ASSERT_EQ(zokconv::parse_command_line({"-j8", "--depth", "2", "--tally=/t/$TMP$_AA.AAA",
                                           "--log-tag", "/srv/a.zip", "*.*"},
                                          &nested, &a),
              CommandLine::ok);
    EXPECT_EQ(a.jobs, 8u);
    EXPECT_EQ(a.depth, 2);
    EXPECT_EQ(a.tally_file, "/t/$TMP$_AA.AAA");
    EXPECT_EQ(a.log_tag, "/srv/a.zip");
    EXPECT_EQ(a.archives, std::vector<std::string>{"*.*"});
    EXPECT_EQ(nested.limits.max_depth, 8); // the defaults stay
    EXPECT_EQ(nested.limits.max_inside, 1000u);
    EXPECT_EQ(nested.limits.disk_reserve, int64_t(100) << 20);
}

TEST(CommandLineOptions, AValueOutOfRangeOrMissingGivesTheUsage) {
    const std::vector<std::vector<std::string>> wrong = {
        {"-j", "0", "x"},       {"-j", "1025", "x"},   {"-j", "two", "x"},  {"x", "-j"},
        {"--shard", "3/2", "x"}, {"--shard", "x"},     {"--report", "", "x"}, {"x", "--report"},
        {"--reserve", "1T", "x"}, {"--max-inside", "-1", "x"}, {"--lists", "x"},
        {"--list=yes", "x"},    {"--unknown", "x"},    {"-00", "x"},
    };
    for (const auto& args : wrong) {
        Options options;
        Arguments a;
        EXPECT_EQ(zokconv::parse_command_line(args, &options, &a), CommandLine::usage)
            << testing::PrintToString(args);
    }
}

TEST(CommandLineOptions, SizesCountInPowersOf1024) {
    struct Case {
        const char* text;
        bool ok;
        int64_t bytes;
    } cases[] = {
        {"0", true, 0},           {"4096", true, 4096},      {"1k", true, 1024},
        {"100M", true, 100 << 20}, {"3G", true, int64_t(3) << 30}, {"", false, 0},
        {"M", false, 0},          {"1.5G", false, 0},        {"1MB", false, 0},
        {"5000000000G", false, 0},
    };
    for (const Case& c : cases) {
        int64_t bytes = -1;
        EXPECT_EQ(zokconv::parse_size(c.text, &bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
}

// Any path, whatever bytes it holds, gives one line of valid JSON: UTF-8
// stays, quotes and backslashes are escaped, control characters and bytes
// that are no UTF-8 become \u00XX.
TEST(Report, OneJsonLinePerArchive) {
    zokconv::ArchiveReport r;
    r.path = "/srv/\"a\\b\"/\xC3\xA9t\xE9\x01.zip";
    r.outcome = "failed";
    r.old_size = 62590;
    r.new_size = 0;
    r.seconds = 1.25;
    r.reason = "An error occured while extracting from /srv/x.zip";
    EXPECT_EQ(zokconv::report_line(r),
              "{\"path\":\"/srv/\\\"a\\\\b\\\"/\xC3\xA9t\\u00E9\\u0001.zip\",\"outcome\":\"failed\","
              "\"old_size\":62590,\"new_size\":0,\"seconds\":1.250,"
              "\"reason\":\"An error occured while extracting from /srv/x.zip\"}\n");
    using zokconv::StepResult;
    EXPECT_STREQ(zokconv::report_outcome(StepResult::done), "converted");
    EXPECT_STREQ(zokconv::report_outcome(StepResult::kept), "kept");
    EXPECT_STREQ(zokconv::report_outcome(StepResult::limit_reached), "failed");
    EXPECT_EQ(zokconv::report_outcome(StepResult::skipped), nullptr); // not an archive: no line
}

// Beside a configuration in the current folder; else in the user's state
// folder by the XDG rule; in the current folder only without a home.
TEST(LogPlace, BesideAWorkingFolderElseInTheStateFolder) {
    struct Case {
        const char* what;
        const char* config;
        const char* xdg_state; // nullptr: unset
        const char* home;      // nullptr: unset
        const char* log;
    } cases[] = {
        {"configuration here", "/work/ZOKCONV.CFG", "/state", "/home/u", "/work/zokconv.LOG"},
        {"installed", "/etc/zok/ZOKCONV.CFG", "/state", "/home/u", "/state/zok/zokconv.LOG"},
        {"installed, no XDG_STATE_HOME", "/usr/local/etc/zok/ZOKCONV.CFG", nullptr, "/home/u",
         "/home/u/.local/state/zok/zokconv.LOG"},
        {"empty XDG_STATE_HOME", "/etc/ZOKCONV.CFG", "", "/home/u",
         "/home/u/.local/state/zok/zokconv.LOG"},
        {"relative XDG_STATE_HOME", "/etc/ZOKCONV.CFG", "state", "/home/u",
         "/home/u/.local/state/zok/zokconv.LOG"},
        {"the user's configuration", "/home/u/.config/zok/ZOKCONV.CFG", nullptr, "/home/u",
         "/home/u/.local/state/zok/zokconv.LOG"},
        {"no home", "/etc/zok/ZOKCONV.CFG", nullptr, nullptr, "/work/zokconv.LOG"},
    };
    testing_support::ScopedEnvironment environment;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        environment.set("XDG_STATE_HOME", c.xdg_state);
        environment.set("HOME", c.home);
        EXPECT_EQ(zokconv::default_log_path(c.config, "/work", "/usr/local/bin/zokconv"), c.log);
    }
}

} // namespace
