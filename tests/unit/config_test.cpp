// config_test.cpp - reading ZOKCONV.CFG: line syntax, sections, signatures,
// global keys, "$CMT$", and the unique names and string lists behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/config.h"
#include "platform/path.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using zokconv::Config;
using zokconv::ConfigStatus;

// Takes the place of the name maker that parse_config is given. It makes no file and hands out the
// same name each time, so the tests can spell out the commands expected after "$CMT$" is replaced;
// changing the name means changing those literals too.
bool fixed_comment_name(std::string* name) {
    *name = "../$CMT$AA.AAA";
    return true;
}

// Parses in the constructor and frees in the destructor, so the config can be read as long as the
// object is in scope. Callers mostly pass a literal, whose temporary string is gone before the
// first check, so the config must hold copies and not pointers into the text. The status is only
// stored; a test that depends on it checks it.
struct Parsed {
    ConfigStatus status;
    Config config;
    Parsed(const std::string& text) {
        status = zokconv::parse_config(text.data(), text.size(), &config, fixed_comment_name);
    }
    ~Parsed() { zokconv::config_free(&config); }
};

// Reads from the list's present position up to the nullptr that marks the end, so a list already
// partly read gives only its remainder. Reaching the end also resets the position, and a second
// call would return the full list.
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
    // Four headers make four types; the PACK line above the first header belongs to none of them
    // and is dropped without an error.
    ASSERT_EQ(p.config.types.size(), 4u);
    const auto& t = p.config.types;
    EXPECT_STREQ(t[0].name, "zok");
    // The second PACK line replaces the first instead of adding to it, and key words match in any
    // case.
    EXPECT_EQ(t[0].pack_command, "zok a -r -z x");
    EXPECT_EQ(t[0].extract_command, "?");
    EXPECT_EQ(t[0].test_command, "zok t");
    EXPECT_EQ(t[0].signature_length, 0);
    EXPECT_STREQ(t[1].name, "ARJ");
    // "60EA5" has five hex digits: two pairs give 0x60 and 0xEA, and the odd last digit is
    // dropped.
    ASSERT_EQ(t[1].signature_length, 2);
    EXPECT_EQ(t[1].signature[0], 0x60);
    EXPECT_EQ(t[1].signature[1], 0xEA);
    EXPECT_EQ(t[1].pack_command, "?");
    // A semicolon starts a comment only as the first character after any blanks; further along it
    // is part of the value.
    EXPECT_EQ(t[1].extract_command, "arj x ; not a comment");
    // The mask given has 18 characters, of which the first 15 are kept.
    EXPECT_STREQ(t[1].mask, "0123456789ABCDE");
    // Only missing pack and extract commands become "?"; a missing test command stays empty.
    EXPECT_EQ(t[1].test_command, "");
    // Section names are cut to three characters, while the signature after the long name is still
    // read in full: eight digits, four bytes.
    EXPECT_STREQ(t[2].name, "LON");
    EXPECT_EQ(t[2].signature_length, 4);
    EXPECT_EQ(t[3].pack_command, "?");
    EXPECT_EQ(t[3].extract_command, "?");
    // No command here uses "$CMT$", so no comment name is set although a name maker was supplied.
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
    // Lines from before and inside a section go to the same list, in file order.
    EXPECT_EQ(entries(&p.config.add_list), (std::vector<std::string>{"first", "inside a section"}));
    EXPECT_EQ(entries(&p.config.del_list), std::vector<std::string>{"*.BAK"});
    EXPECT_EQ(entries(&p.config.scan_list), std::vector<std::string>{"scan ."});
    EXPECT_EQ(entries(&p.config.file_list_list), std::vector<std::string>{"FILES.BBS"});
    EXPECT_TRUE(p.config.abort_on_error);
    EXPECT_EQ(p.config.repack_ratio, 90);
}

// The first case shows the defaults: carry on after errors, and a ratio of 1000. The last ONERROR
// line wins. A ratio is read as an optional sign and digits up to the first other character, and
// counts as 0 when there are no digits. The result is kept as a signed 16-bit number, so 40000
// becomes 40000 - 65536 = -25536.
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
    // Both tokens in one command are replaced, also the one joined to "-z". The replacement itself
    // contains "$CMT$", so text already put in must not be searched again.
    EXPECT_EQ(p.config.types[0].pack_command, "zok a -z../$CMT$AA.AAA -x ../$CMT$AA.AAA");
    EXPECT_EQ(p.config.types[0].test_command, "echo ../$CMT$AA.AAA");
}

TEST(Config, LinesUpTo127CharactersAndCtrlZEndsTheText) {
    // 127 characters, the line end not counted: "PACK " and 122 of the value.
    std::string value(122, 'v');
    // The ADD line is also exactly at the limit: 4 characters for "ADD ", 122 of the value and the
    // "x" make 127. What follows Ctrl-Z would add a section and then break the length limit if it
    // were read.
    Parsed p(".ZOK\r\nPACK " + value + "\r\nADD " + value + "x\n\x1A" + ".LATE\n" +
             std::string(200, 'z'));
    // One section is enough for parse_config; the minimum of two is checked by load_config.
    EXPECT_EQ(p.status, ConfigStatus::ok);
    ASSERT_EQ(p.config.types.size(), 1u);
    EXPECT_EQ(p.config.types[0].pack_command, value);
    EXPECT_EQ(entries(&p.config.add_list), std::vector<std::string>{value + "x"});
}

// A longer line was once cut into pieces, each read as a line: its tail
// could run as a command. Now the file is refused, naming the line.
TEST(Config, LongerLineIsAnErrorNamingIt) {
    // "SCAN " and 122 x fill exactly 127 characters, so a cut at the limit would leave "SCAN rm
    // -rf .." as a complete line of its own.
    const std::string tail = "\nSCAN " + std::string(122, 'x') + "SCAN rm -rf ..\n";
    for (const std::string& text : {".ZOK\n.ZIP" + tail, ".ZOK\r\n.ZIP" + tail + ".ARJ\n",
                                    ".ZOK\n.ZIP\nEXTR unzip" + std::string(200, ' ') + "\n"}) {
        zokconv::Config config;
        size_t line = 0;
        EXPECT_EQ(zokconv::parse_config(text.data(), text.size(), &config, fixed_comment_name, &line),
                  ConfigStatus::line_too_long);
        EXPECT_EQ(line, 3u);
        // Nothing of the refused line may reach the scan list.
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
    // The same Config is loaded again below, so it is freed first, even after a load that failed.
    zokconv::config_free(&config);
    testing_support::write_file(dir / "two", ".A\r\n.B\r\n");
    EXPECT_EQ(zokconv::load_config(dir / "two", &config), ConfigStatus::ok);
    zokconv::config_free(&config);

    std::string many;
    // Each section takes three characters, so the first 155 * 3 characters hold exactly 155
    // sections, the most accepted. Sections of the same name count separately.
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
    // The files are added from the last folder to the first, so each new one has to win over those
    // already there. The path returned carries the name as spelled on disk.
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

// The current folder, the user's, the system's (XDG's list, /etc/zok, the
// installation's own), then the program's; each folder once.
TEST(Config, FoldersAreTheCurrentOneTheUsersTheSystemsAndTheProgramsOwn) {
    testing_support::TempDir dir;
    const std::string here = std::filesystem::current_path().string();
    const std::string user = dir / "xdg";
    struct Case {
        const char* what;
        const char* config_dirs;  // XDG_CONFIG_DIRS; nullptr: unset
        const char* program;
        // A relative folder is resolved against the program's own: "/usr/local/bin" with
        // "../etc/zok" gives "/usr/local/etc/zok". An absolute one is used directly, and an empty
        // one adds nothing.
        const char* installed;
        std::vector<std::string> after_user;  // the folders after the current and the user's
    } cases[] = {
        {"the default prefix", nullptr, "/usr/local/bin/zokconv", "../etc/zok",
         {"/etc/xdg/zok", "/etc/zok", "/usr/local/etc/zok", "/usr/local/bin"}},
        {"a prefix of its own", "", "/opt/zok/bin/zokconv", "../etc/zok",
         {"/etc/xdg/zok", "/etc/zok", "/opt/zok/etc/zok", "/opt/zok/bin"}},
        {"the system's prefix", nullptr, "/usr/bin/zokconv", "/etc/zok",
         {"/etc/xdg/zok", "/etc/zok", "/usr/bin"}},
        {"XDG's list, relative and empty entries left out", "/a:relative::/b/", "/usr/bin/zokconv",
         "/etc/zok", {"/a/zok", "/b/zok", "/etc/zok", "/usr/bin"}},
        {"a list of relative entries only", "relative", "/usr/bin/zokconv", "/etc/zok",
         {"/etc/xdg/zok", "/etc/zok", "/usr/bin"}},
        {"/etc/zok named by XDG's list", "/etc", "/usr/bin/zokconv", "/etc/zok",
         {"/etc/zok", "/usr/bin"}},
        {"no installed folder", nullptr, "/srv/build/bin/zokconv", "",
         {"/etc/xdg/zok", "/etc/zok", "/srv/build/bin"}},
        {"a program in the root", nullptr, "/zokconv", "../etc/zok", {"/etc/xdg/zok", "/etc/zok", "/"}},
    };
    testing_support::ScopedEnvironment environment;
    environment.set("XDG_CONFIG_HOME", user.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        environment.set("XDG_CONFIG_DIRS", c.config_dirs);
        // These two come first in every case. XDG_CONFIG_HOME is an absolute path here, so it is
        // used with "/zok" added.
        std::vector<std::string> expected{here, user + "/zok"};
        expected.insert(expected.end(), c.after_user.begin(), c.after_user.end());
        EXPECT_EQ(zokconv::config_folders(c.program, c.installed), expected);
    }
    // A relative XDG_CONFIG_HOME is not used: ~/.config is.
    environment.set("XDG_CONFIG_HOME", "relative");
    environment.set("HOME", "/home/u");
    EXPECT_EQ(zokconv::config_folders("/usr/bin/zokconv", "/etc/zok")[1], "/home/u/.config/zok");
}

// Where paths have drives, an installed folder with one is taken as it is,
// not joined to the program's folder.
TEST(Config, AnInstalledFolderWithADriveIsTakenAsItIs) {
    if (!platform::paths_have_drives) GTEST_SKIP() << "paths on this system have no drives";
    const std::vector<std::string> folders =
        zokconv::config_folders("C:\\zok\\bin\\zokconv.exe", "D:\\etc\\zok");
    EXPECT_NE(std::find(folders.begin(), folders.end(), "D:\\etc\\zok"), folders.end());
    for (const std::string& f : folders) EXPECT_EQ(f.find("bin\\D:"), std::string::npos) << f;
}

TEST(UniqueName, FirstFreeNameLastLetterFastest) {
    testing_support::TempDir dir;
    std::string name;
    // The six trailing x of either case are the part that is replaced, here by "AA.AAA".
    ASSERT_TRUE(zokconv::make_unique_name(dir / "$TMP$_xXxXxX", &name));
    EXPECT_EQ(name, dir / "$TMP$_AA.AAA");
    testing_support::write_file(dir / "$TMP$_AA.AAA", "");
    testing_support::make_dirs(dir / "$TMP$_AA.AAB");
    // The link's target does not exist, so a check that follows links would wrongly see this name
    // as free.
    std::filesystem::create_symlink("nowhere", dir / "$TMP$_AA.AAC");
    // With these, all 26 last letters are taken, and the search has to carry into the letter
    // before: after AA.AAZ comes AA.ABA.
    for (char c = 'D'; c <= 'Z'; ++c) testing_support::write_file(dir / "$TMP$_AA.AA" + c, "");
    ASSERT_TRUE(zokconv::make_unique_name(dir / "$TMP$_XXXXXX", &name));
    EXPECT_EQ(name, dir / "$TMP$_AA.ABA");

    EXPECT_FALSE(zokconv::make_unique_name("XXXXX", &name));
    // All of the last six characters must be X; five of them before a Y are not enough.
    EXPECT_FALSE(zokconv::make_unique_name("abcXXXXXY", &name));
    EXPECT_TRUE(zokconv::make_unique_name(dir / "XXXXXX", &name));
    EXPECT_EQ(name, dir / "AA.AAA");
}

// Taking a name by making it: a name that anything has (a file, a
// directory, a dangling link) is passed over, and the name returned is
// made, so a second program in the same folder never gets it.
TEST(UniqueName, DirectoriesAndFilesAreTakenByMakingThem) {
    testing_support::TempDir dir;
    testing_support::write_file(dir / "$TMP$_AA.AAA", "");
    testing_support::make_dirs(dir / "$TMP$_AA.AAB");
    std::filesystem::create_symlink("nowhere", dir / "$TMP$_AA.AAC");
    std::string first, second, file;
    ASSERT_TRUE(zokconv::make_unique_directory(dir / "$TMP$_XXXXXX", &first));
    ASSERT_TRUE(zokconv::make_unique_directory(dir / "$TMP$_XXXXXX", &second));
    ASSERT_TRUE(zokconv::make_unique_file(dir / "$TMP$_XXXXXX", &file));
    // Directories and files draw on one sequence of names: the three taken above are skipped, and
    // each call then moves past what the one before it made.
    EXPECT_EQ(first, dir / "$TMP$_AA.AAD");
    EXPECT_EQ(second, dir / "$TMP$_AA.AAE");
    EXPECT_EQ(file, dir / "$TMP$_AA.AAF");
    EXPECT_TRUE(std::filesystem::is_directory(first));
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    // A folder that cannot be made for another reason ends the search.
    EXPECT_FALSE(zokconv::make_unique_directory(dir / "missing/$TMP$_XXXXXX", &first));
    // The search stopped at the first name it tried and left that name in the output, although the
    // call failed.
    EXPECT_EQ(first, dir / "missing/$TMP$_AA.AAA");
    EXPECT_FALSE(zokconv::make_unique_file("XXXXX", &file));
}

// The comment file is made in the current folder when the configuration
// is loaded, one for each load (each run), and goes when it is freed.
TEST(Config, EachLoadReservesAFileForTheCommentUntilItIsFreed) {
    testing_support::TempDir dir;
    // The reserved file goes into the current folder, so the test moves into its own temporary
    // one.
    testing_support::ScopedCurrentFolder inside(dir.path);
    testing_support::write_file("cfg", ".ZOK\nPACK zok a -zb $CMT$\n.ZIP\nEXTR unzip\n");
    Config one, two;
    ASSERT_EQ(zokconv::load_config("cfg", &one), ConfigStatus::ok);
    ASSERT_EQ(zokconv::load_config("cfg", &two), ConfigStatus::ok);
    EXPECT_EQ(one.comment_file_name, "../$CMT$AA.AAA");
    // The first load's file still exists, so the second takes the next name. The "../" in front
    // reaches the file only from a folder one level below.
    EXPECT_EQ(two.comment_file_name, "../$CMT$AA.AAB");
    EXPECT_EQ(one.types[0].pack_command, "zok a -zb ../$CMT$AA.AAA");
    EXPECT_TRUE(testing_support::file_exists("$CMT$AA.AAA"));
    EXPECT_TRUE(testing_support::file_exists("$CMT$AA.AAB"));
    zokconv::config_free(&one);
    EXPECT_FALSE(testing_support::file_exists("$CMT$AA.AAA"));
    EXPECT_EQ(one.comment_file_name, "");
    // Unlike config_free, this removes only the file; the config itself must still be freed
    // afterwards.
    zokconv::release_comment_file(&two);
    EXPECT_FALSE(testing_support::file_exists("$CMT$AA.AAB"));
    EXPECT_EQ(two.comment_file_name, "../$CMT$AA.AAB"); // the name stays in the commands
    zokconv::config_free(&two);
}

TEST(StringList, TraversalRestartsAfterTheEnd) {
    zokconv::StringList list;
    EXPECT_EQ(zokconv::list_next(&list), nullptr);
    std::string big(1000, 'b');
    ASSERT_TRUE(zokconv::list_append(&list, "one"));
    ASSERT_TRUE(zokconv::list_append(&list, "one"));
    // An empty string is an entry like any other, distinct from the nullptr that ends a traversal.
    ASSERT_TRUE(zokconv::list_append(&list, ""));
    // 300 entries of 1000 characters make the list grow well past 64 KB; the first and last
    // entries are compared below.
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(zokconv::list_append(&list, big.c_str()));
    EXPECT_STREQ(zokconv::list_next(&list), "one");
    EXPECT_STREQ(zokconv::list_next(&list), "one");
    // Two entries have been read by now; without the rewind only 301 of the 303 would be
    // collected.
    zokconv::list_rewind(&list);
    std::vector<std::string> all = entries(&list);
    ASSERT_EQ(all.size(), 303u);
    EXPECT_EQ(all[2], "");
    EXPECT_EQ(all[302], big);
    EXPECT_STREQ(zokconv::list_next(&list), "one"); // the next traversal
    zokconv::list_free(&list);
}

} // namespace
