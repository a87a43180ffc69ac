// config_test.cpp - reading ZOKCONV.CFG: line syntax, sections, signatures,
// global keys, "$CMT$", and the unique names and string lists behind them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/config.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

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

TEST(Config, LinesUpTo127CharactersAndCtrlZEndsTheText) {
    // 127 characters, the line end not counted: "PACK " and 122 of the value.
    std::string value(122, 'v');
    Parsed p(".ZOK\r\nPACK " + value + "\r\nADD " + value + "x\n\x1A" + ".LATE\n" +
             std::string(200, 'z'));
    EXPECT_EQ(p.status, ConfigStatus::ok);
    ASSERT_EQ(p.config.types.size(), 1u);
    EXPECT_EQ(p.config.types[0].pack_command, value);
    EXPECT_EQ(entries(&p.config.add_list), std::vector<std::string>{value + "x"});
}

// A longer line was once cut into pieces, each read as a line: its tail
// could run as a command. Now the file is refused, naming the line.
TEST(Config, LongerLineIsAnErrorNamingIt) {
    const std::string tail = "\nSCAN " + std::string(122, 'x') + "SCAN rm -rf ..\n";
    for (const std::string& text : {".ZOK\n.ZIP" + tail, ".ZOK\r\n.ZIP" + tail + ".ARJ\n",
                                    ".ZOK\n.ZIP\nEXTR unzip" + std::string(200, ' ') + "\n"}) {
        zokconv::Config config;
        size_t line = 0;
        EXPECT_EQ(zokconv::parse_config(text.data(), text.size(), &config, fixed_comment_name, &line),
                  ConfigStatus::line_too_long);
        EXPECT_EQ(line, 3u);
        EXPECT_EQ(config.scan_list.count, 0u);
        zokconv::config_free(&config);
    }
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

TEST(Config, ConfigFileIsTheFirstOfItsFoldersIgnoringCase) {
    testing_support::TempDir dir;
    const std::vector<std::string> folders{dir / "here", dir / "user", dir / "bin"};
    for (const std::string& folder : folders) testing_support::make_dirs(folder);
    std::string path;
    EXPECT_FALSE(zokconv::find_config_file(folders, &path));
    testing_support::write_file(dir / "bin/zokconv.cfg", ".A\n.B\n");
    ASSERT_TRUE(zokconv::find_config_file(folders, &path));
    EXPECT_EQ(path, dir / "bin/zokconv.cfg");
    testing_support::write_file(dir / "user/ZOKCONV.CFG", ".A\n.B\n");
    ASSERT_TRUE(zokconv::find_config_file(folders, &path));
    EXPECT_EQ(path, dir / "user/ZOKCONV.CFG");
    testing_support::write_file(dir / "here/ZokConv.Cfg", ".A\n.B\n");
    ASSERT_TRUE(zokconv::find_config_file(folders, &path));
    EXPECT_EQ(path, dir / "here/ZokConv.Cfg");
}

TEST(Config, FoldersAreTheCurrentOneTheUsersAndTheProgramsOwn) {
    testing_support::TempDir dir;
    const std::string here = std::filesystem::current_path().string();
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    std::string saved_xdg = saved ? saved : "";
    testing_support::set_env("XDG_CONFIG_HOME", dir / "xdg");
    EXPECT_EQ(zokconv::config_folders("/opt/zok/bin/zokconv"),
              (std::vector<std::string>{here, dir / "xdg/zok", "/opt/zok/bin"}));
    // A relative XDG_CONFIG_HOME is not used: ~/.config is.
    testing_support::set_env("XDG_CONFIG_HOME", "relative");
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (!home.empty()) {
        EXPECT_EQ(zokconv::config_folders("/zokconv")[1], home + "/.config/zok");
    }
    EXPECT_EQ(zokconv::config_folders("/zokconv").back(), "/");
    if (saved) testing_support::set_env("XDG_CONFIG_HOME", saved_xdg);
    else testing_support::unset_env("XDG_CONFIG_HOME");
}

TEST(UniqueName, FirstFreeNameLastLetterFastest) {
    testing_support::TempDir dir;
    std::string name;
    ASSERT_TRUE(zokconv::make_unique_name(dir / "$TMP$_xXxXxX", &name));
    EXPECT_EQ(name, dir / "$TMP$_AA.AAA");
    testing_support::write_file(dir / "$TMP$_AA.AAA", "");
    testing_support::make_dirs(dir / "$TMP$_AA.AAB");
    std::filesystem::create_symlink("nowhere", dir / "$TMP$_AA.AAC");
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
