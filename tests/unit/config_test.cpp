// config_test.cpp - reading ZOKCONV.CFG: line syntax, sections, signatures,
// global keys, "$CMT$", and the unique names and string lists behind them.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "converter/config.h"
#include "tests/support/files.h"

namespace {

using zokconv::Config;
using zokconv::ConfigStatus;

bool fixed_comment_name(std::string* name) {
    *name = "../$CMT$AA.AAA";
    return true;
}

struct Parsed {
    ConfigStatus status;
    Config config;
    Parsed(const std::string& text) {
        status = zokconv::parse_config(text.data(), text.size(), &config, fixed_comment_name);
    }
    ~Parsed() { zokconv::config_free(&config); }
};

std::vector<std::string> entries(zokconv::StringList* list) {
    std::vector<std::string> out;
    while (const char* e = zokconv::list_next(list)) out.push_back(e);
    return out;
}

TEST(Config, SectionsTakeTheirKeysAndEmptyCommandsBecomeQuestionMarks) {
    Parsed p("; the target\r\n"
             "PACK ignored before any section\r\n"
             ".zok\r\n"
             "pack zok a -r\r\n"
             "Pack zok a -r -z x\r\n"
             "TEST zok t\r\n"
             "   ;   a comment after blanks\r\n"
             "\r\n"
             "   \t  \r\n"
             ".ARJ 60EA5\r\n"
             "EXTR arj x ; not a comment\r\n"
             "MASK 0123456789ABCDEFGH\r\n"
             ".LONGNAME 504B0304\r\n"
             ".NOS\n");
    ASSERT_EQ(p.status, ConfigStatus::ok);
    ASSERT_EQ(p.config.types.size(), 4u);
    const auto& t = p.config.types;
    EXPECT_STREQ(t[0].name, "zok");
    EXPECT_EQ(t[0].pack_command, "zok a -r -z x");
    EXPECT_EQ(t[0].extract_command, "?");
    EXPECT_EQ(t[0].test_command, "zok t");
    EXPECT_EQ(t[0].signature_length, 0);
    EXPECT_STREQ(t[1].name, "ARJ");
    ASSERT_EQ(t[1].signature_length, 2);
    EXPECT_EQ(t[1].signature[0], 0x60);
    EXPECT_EQ(t[1].signature[1], 0xEA);
    EXPECT_EQ(t[1].pack_command, "?");
    EXPECT_EQ(t[1].extract_command, "arj x ; not a comment");
    EXPECT_STREQ(t[1].mask, "0123456789ABCDE");
    EXPECT_EQ(t[1].test_command, "");
    EXPECT_STREQ(t[2].name, "LON");
    EXPECT_EQ(t[2].signature_length, 4);
    EXPECT_EQ(t[3].pack_command, "?");
    EXPECT_EQ(t[3].extract_command, "?");
    EXPECT_EQ(p.config.comment_file_name, "");
}

TEST(Config, GlobalKeysActAnywhere) {
    Parsed p("ADD first\n"
             "REPACKRATIO 90\n"
             ".ZOK\n"
             "ADD inside a section\n"
             "del *.BAK\n"
             "SCAN scan .\n"
             "FILELIST FILES.BBS\n"
             "ONERROR abort\n"
             ".ZIP\n"
             "UNKNOWN key\n");
    ASSERT_EQ(p.status, ConfigStatus::ok);
    EXPECT_EQ(entries(&p.config.add_list), (std::vector<std::string>{"first", "inside a section"}));
    EXPECT_EQ(entries(&p.config.del_list), std::vector<std::string>{"*.BAK"});
    EXPECT_EQ(entries(&p.config.scan_list), std::vector<std::string>{"scan ."});
    EXPECT_EQ(entries(&p.config.file_list_list), std::vector<std::string>{"FILES.BBS"});
    EXPECT_TRUE(p.config.abort_on_error);
    EXPECT_EQ(p.config.repack_ratio, 90);
}

TEST(Config, OnErrorAndRepackRatioValues) {
    struct Case {
        const char* text;
        bool abort;
        int ratio;
    } cases[] = {
        {".A\n.B\n", false, 1000},
        {"ONERROR ABORT\nONERROR CONTINUE\n", false, 1000},
        {"ONERROR Abort\n", true, 1000},
        {"REPACKRATIO\n", false, 0},
        {"REPACKRATIO x12\n", false, 0},
        {"REPACKRATIO   -25%\n", false, -25},
        {"REPACKRATIO +120abc\n", false, 120},
        {"REPACKRATIO 65536\n", false, 0},    // kept in 16 bits
        {"REPACKRATIO 40000\n", false, -25536},
    };
    for (const Case& c : cases) {
        Parsed p(c.text);
        EXPECT_EQ(p.config.abort_on_error, c.abort) << c.text;
        EXPECT_EQ(p.config.repack_ratio, c.ratio) << c.text;
    }
}

TEST(Config, CommentTokenIsOneNameInAnyCase) {
    Parsed p(".ZOK\nPACK zok a -z$cmt$ -x $CMT$\nTEST echo $Cmt$\n");
    EXPECT_EQ(p.config.comment_file_name, "../$CMT$AA.AAA");
    EXPECT_EQ(p.config.types[0].pack_command, "zok a -z../$CMT$AA.AAA -x ../$CMT$AA.AAA");
    EXPECT_EQ(p.config.types[0].test_command, "echo ../$CMT$AA.AAA");
}

TEST(Config, LongLinesGoOnAsTheNextLineAndCtrlZEndsTheText) {
    std::string long_value(140, 'v');
    Parsed p(".ZOK\nPACK " + long_value + "\nADD " + std::string(123, 'a') + "ADD tail\n" +
             "\x1A" + ".LATE\n");
    ASSERT_EQ(p.config.types.size(), 1u);
    // 127 characters in the first piece: "PACK " and 122 of the value.
    EXPECT_EQ(p.config.types[0].pack_command, std::string(122, 'v'));
    EXPECT_EQ(entries(&p.config.add_list),
              (std::vector<std::string>{std::string(123, 'a'), "tail"}));
}

TEST(Config, LoadNeedsTwoSectionsAndAReadableFile) {
    testing_support::TempDir dir;
    Config config;
    EXPECT_EQ(zokconv::load_config(dir / "missing", &config), ConfigStatus::cannot_open);
    testing_support::write_file(dir / "one", ".ZOK\nPACK zok a\n");
    EXPECT_EQ(zokconv::load_config(dir / "one", &config), ConfigStatus::too_few_types);
    zokconv::config_free(&config);
    testing_support::write_file(dir / "two", ".A\r\n.B\r\n");
    EXPECT_EQ(zokconv::load_config(dir / "two", &config), ConfigStatus::ok);
    zokconv::config_free(&config);

    std::string many;
    for (int i = 0; i < 156; ++i) many += ".S\n";
    EXPECT_EQ(Parsed(many).status, ConfigStatus::no_memory_types);
    EXPECT_EQ(Parsed(many.substr(0, 155 * 3)).status, ConfigStatus::ok);
}

TEST(Config, ConfigFileIsFoundBesideTheProgramIgnoringCase) {
    testing_support::TempDir dir;
    EXPECT_EQ(zokconv::config_path_for(dir / "zokconv"), dir / "ZOKCONV.CFG");
    testing_support::write_file(dir / "zokconv.cfg", ".A\n.B\n");
    EXPECT_EQ(zokconv::config_path_for(dir / "zokconv"), dir / "zokconv.cfg");
}

TEST(UniqueName, FirstFreeNameLastLetterFastest) {
    testing_support::TempDir dir;
    std::string name;
    ASSERT_TRUE(zokconv::make_unique_name(dir / "$TMP$_xXxXxX", &name));
    EXPECT_EQ(name, dir / "$TMP$_AA.AAA");
    testing_support::write_file(dir / "$TMP$_AA.AAA", "");
    testing_support::make_dirs(dir / "$TMP$_AA.AAB");
    ASSERT_EQ(symlink("nowhere", (dir / "$TMP$_AA.AAC").c_str()), 0);
    for (char c = 'D'; c <= 'Z'; ++c) testing_support::write_file(dir / "$TMP$_AA.AA" + c, "");
    ASSERT_TRUE(zokconv::make_unique_name(dir / "$TMP$_XXXXXX", &name));
    EXPECT_EQ(name, dir / "$TMP$_AA.ABA");

    EXPECT_FALSE(zokconv::make_unique_name("XXXXX", &name));
    EXPECT_FALSE(zokconv::make_unique_name("abcXXXXXY", &name));
    EXPECT_TRUE(zokconv::make_unique_name(dir / "XXXXXX", &name));
    EXPECT_EQ(name, dir / "AA.AAA");
}

TEST(StringList, TraversalRestartsAfterTheEnd) {
    zokconv::StringList list;
    EXPECT_EQ(zokconv::list_next(&list), nullptr);
    std::string big(1000, 'b');
    ASSERT_TRUE(zokconv::list_append(&list, "one"));
    ASSERT_TRUE(zokconv::list_append(&list, "one"));
    ASSERT_TRUE(zokconv::list_append(&list, ""));
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(zokconv::list_append(&list, big.c_str()));
    EXPECT_STREQ(zokconv::list_next(&list), "one");
    EXPECT_STREQ(zokconv::list_next(&list), "one");
    zokconv::list_rewind(&list);
    std::vector<std::string> all = entries(&list);
    ASSERT_EQ(all.size(), 303u);
    EXPECT_EQ(all[2], "");
    EXPECT_EQ(all[302], big);
    EXPECT_STREQ(zokconv::list_next(&list), "one"); // the next traversal
    zokconv::list_free(&list);
}

} // namespace
