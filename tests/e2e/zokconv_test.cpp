// zokconv_test.cpp - the converter end to end, with Debian's zip/unzip, arj,
// arc and 7z as the source archivers and zok as the target.
//
// What is checked is what a user sees afterwards: the ZOK archive's
// contents (extracted with zok x), its comment (zok cw), its date, the old
// archive gone or untouched, the log, and that nothing of the temporary
// work is left behind.
#include "tests/e2e/conv_fixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>

#include "archive/ascii.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace conv_test {
namespace {

// The tests set this time on source archives after they are made, because creating a file stamps
// it with the present. It lies so far back that a time carried over to the ZOK archive cannot be
// confused with the moment of the conversion.
constexpr int64_t old_time = 981173106; // 2001-02-03 04:05:06 UTC

// The 3000 equal bytes in sub/b.dat make the tree shrink clearly when packed. The re-pack test
// depends on that when it expects the archive made with -m5 to be smaller than the one stored with
// -m0.
void make_source(const std::string& dir) {
    fs::create_directories(dir + "/sub");
    write_file(dir + "/a.txt", "hello\n");
    write_file(dir + "/README", "no extension\n");
    write_file(dir + "/sub/b.dat", std::string(3000, 'x') + "tail");
}

// One run converts four formats at three folder depths. Each archive is then checked for the old
// file being gone, and for the contents, comment, date and screen line of the new one.
TEST_F(ConvFixture, RealArchivesBecomeZokWithContentsCommentsAndDates) {
    use_example_config();
    std::string src = root / "src";
    make_source(src);
    std::string flat = root / "flat"; // arc keeps no folders
    fs::create_directories(flat);
    write_file(flat + "/a.txt", "hello\n");
    write_file(flat + "/README", "no extension\n");

    fs::create_directories(work + "/deep/er");
    make_archive("zip", work + "/z.zip", src, "zip comment");
    make_archive("arj", work + "/deep/j.arj", src, "line one\nline two\n");
    make_archive("arc", work + "/deep/er/c.arc", flat);
    make_archive("7z", work + "/s.7z", src);
    for (auto p : {"/z.zip", "/deep/j.arj", "/deep/er/c.arc", "/s.7z"}) set_mtime(work + p, old_time);

    // -r is needed here because the ARJ and ARC archives lie below the work folder. Without it
    // only z.zip and s.7z would be reached.
    RunResult r = conv({"-r", work + "/*.*"});
    EXPECT_EQ(r.exit_code, 0) << r.out << log();
    EXPECT_EQ(log(), "");

    const std::map<std::string, std::string> full = files_of(src), arc_files = files_of(flat);
    struct Expect {
        const char* old_name;
        const char* new_name;
        const std::map<std::string, std::string>* files;
        // The ARJ comment goes in with bare line feeds and is expected back with CR LF, while the
        // ZIP comment has no line end and must not gain one. An empty string means the archive was
        // made without a comment.
        const char* comment;
    } expected[] = {
        {"/z.zip", "/z.ZOK", &full, "zip comment"},
        {"/deep/j.arj", "/deep/j.ZOK", &full, "line one\r\nline two\r\n"},
        {"/deep/er/c.arc", "/deep/er/c.ZOK", &arc_files, ""},
        {"/s.7z", "/s.ZOK", &full, ""},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.old_name);
        EXPECT_FALSE(fs::exists(work + e.old_name));
        // This is an ASSERT because the checks below read the new archive. If it is missing, the
        // whole test ends here rather than only this round of the loop.
        ASSERT_TRUE(fs::exists(work + e.new_name));
        EXPECT_EQ(zok_contents(work + e.new_name), *e.files);
        EXPECT_EQ(zok_comment(work + e.new_name), e.comment);
        EXPECT_EQ(mtime_of(work + e.new_name), old_time);
        EXPECT_NE(r.out.find(std::string("\n\nConverting ") + work + e.old_name + "\n"),
                  std::string::npos);
    }
    expect_no_leftovers(run_dir);
    expect_no_leftovers(work);
}

// The two runs share one work folder. The first must leave deep/low.zip alone, since the second
// needs it to show recursion and the conversion of an archive inside an archive.
TEST_F(ConvFixture, SwitchesRecurseNestedAndKeepTime) {
    use_example_config();
    std::string inner = root / "inner", outer = root / "outer";
    make_source(inner);
    fs::create_directories(outer + "/docs");
    make_archive("arj", outer + "/docs/in.arj", inner);
    write_file(outer + "/top.txt", "top\n");
    fs::create_directories(work + "/deep");
    make_archive("zip", work + "/top.zip", outer);
    make_archive("zip", work + "/deep/low.zip", outer);
    set_mtime(work + "/top.zip", old_time);

    // Without -r only the top folder; with -n- the inner ARJ stays; with
    // -k- the new archive keeps the time it was made.
    RunResult r = conv({work + "/*.ZIP", "-n-", "-k-"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(fs::exists(work + "/deep/low.zip"));
    // A million seconds is about eleven and a half days, so the check needs no exact clock
    // reading. It fails only if the new archive was given the old time or one close to it.
    EXPECT_GT(mtime_of(work + "/top.ZOK"), old_time + 1000000);
    std::map<std::string, std::string> top = zok_contents(work + "/top.ZOK");
    // files_of(outer) includes docs/in.arj byte for byte, so equality also shows that -n- left the
    // inner archive as it was.
    EXPECT_EQ(top, files_of(outer));
    EXPECT_EQ(r.out.find("Searching nested archives"), std::string::npos);

    // With -r and the defaults, the deep archive and the archive inside it.
    r = conv({"-R", work + "/*.*"});
    ASSERT_EQ(r.exit_code, 0) << r.out << log();
    EXPECT_NE(r.out.find("\nSearching nested archives"), std::string::npos);
    EXPECT_NE(r.out.find("\nSearch done\n"), std::string::npos);
    std::map<std::string, std::string> low = zok_contents(work + "/deep/low.ZOK");
    // The entry must be known to exist before low["docs/in.ZOK"] is read below, as operator[] on a
    // map would quietly add an empty string for a missing name.
    ASSERT_EQ(low.count("docs/in.ZOK"), 1u);
    EXPECT_EQ(low.count("docs/in.arj"), 0u);
    EXPECT_EQ(low["top.txt"], "top\n");
    // The inner archive is so far only a string in the map. It is written out under root, away
    // from the work folder, so that zok can open it like any other archive.
    write_file(root / "in.ZOK", low["docs/in.ZOK"]);
    EXPECT_EQ(zok_contents(root / "in.ZOK"), files_of(inner));
    expect_no_leftovers(run_dir);
}

// A configuration over fake tools: zip sources extracted by unzip, packed
// by zok; the line extra adds the setting or step under test.
std::string config_with(const std::string& extra, const std::string& test = "zok t") {
    return ".ZOK\nPACK zok a -r -z $CMT$\nTEST " + test + "\n.ZIP 504B0304\nEXTR unzip -o -qq\nMASK *\n" +
           extra + "\n";
}

TEST_F(ConvFixture, FailuresLeaveTheOldArchiveAndAreLogged) {
    add_tool("failing-test", "echo 'testing A.ZOK'; echo 'block 7 is damaged' >&2; exit 3");
    add_tool("failing-scan", "exit 1");
    add_tool("good-scan", "exit 0");
    std::string src = root / "src";
    make_source(src);
    const std::string long_extract = "unzip -o -qq " + std::string(100, 'o');
    // Log lines after their time stamps; "@/" stands for the work folder and
    // a leading "+" marks a line that continues the one before (no stamp).
    struct Case {
        const char* name;
        std::string config;
        int exit_code;
        std::vector<std::string> log_lines;
        std::string screen; // a text the screen shows besides the events
    } cases[] = {
        {"ratio too low", config_with("REPACKRATIO 1"), 0,
         {"@/A.ZOK compression ratio is too low", "+@/A.zip not converted"},
         "\n@/A.ZOK compression ratio is too low\n@/A.zip not converted"},
        {"failing test", config_with("", "failing-test"), 1,
         {"Errors in @/A.ZOK", "+  testing A.ZOK", "+  block 7 is damaged",
          "Archive @/A.zip is not converted"},
         "\nErrors in @/A.ZOK"},
        {"failing scan", config_with("SCAN good-scan\nSCAN failing-scan --now"), 1,
         {"Executing failing-scan --now - error: non-zero exit code",
          "Archive @/A.zip is not converted"},
         "\nExecuting good-scan \n\nExecuting failing-scan --now  - error: non-zero exit code"},
        {"missing program", config_with("SCAN no-such-scanner x"), 1,
         {"Cannot execute no-such-scanner x", "Executing no-such-scanner x - error: non-zero exit code",
          "Archive @/A.zip is not converted"},
         "\nCannot execute no-such-scanner x"},
        {"command too long",
         ".ZOK\nPACK zok a -r\n.ZIP\nEXTR " + long_extract + "\nMASK *\n", 1,
         {"Cannot execute " + long_extract + " @/A.zip * because command string is too long",
          "An error occured while extracting from @/A.zip", "Archive @/A.zip is not converted"},
         "\nAn error occured while extracting from @/A.zip"},
    };
    auto expand = [&](std::string text) {
        for (size_t p; (p = text.find("@/")) != std::string::npos;) text.replace(p, 1, work);
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work);
        fs::create_directories(work);
        fs::remove(log_path);
        use_config(c.config);
        make_archive("zip", work + "/A.zip", src);
        std::string before = read_file(work + "/A.zip");
        RunResult r = conv({work + "/*.*"});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
        ASSERT_TRUE(fs::exists(work + "/A.zip"));
        EXPECT_EQ(read_file(work + "/A.zip"), before);
        EXPECT_FALSE(fs::exists(work + "/A.ZOK"));
        std::string text = log();
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            ASSERT_NE(end, std::string::npos);
            std::string line = text.substr(at, end - at);
            // "MM/DD/YY HH:MM:SS - " in the C locale
            bool stamped = line.size() >= 20 && line[2] == '/' && line[5] == '/' &&
                           line[11] == ':' && line[14] == ':' && line.compare(17, 3, " - ") == 0;
            lines.push_back(stamped ? line.substr(20) : "+" + line);
            at = end + 1;
        }
        std::vector<std::string> wanted;
        for (const std::string& l : c.log_lines) wanted.push_back(expand(l));
        EXPECT_EQ(lines, wanted);
        EXPECT_NE(r.out.find(expand(c.screen)), std::string::npos) << r.out;
        bool not_converted_shown =
            r.out.find(expand("\nArchive @/A.zip is not converted")) != std::string::npos;
        EXPECT_EQ(not_converted_shown, c.exit_code == 1);
        EXPECT_EQ(r.out.find("block 7"), std::string::npos) << r.out; // in the log only
        expect_no_leftovers(run_dir);
    }
}

// The A.ZOK already present makes A fail in both runs. By default the run goes on to B and C and
// still ends with 1; with ONERROR ABORT it must end before B.
TEST_F(ConvFixture, OnErrorAbortStopsAtTheFirstFailureAndTargetsAreNeverReplaced) {
    std::string src = root / "src";
    make_source(src);
    make_archive("zip", work + "/A.zip", src);
    make_archive("zip", work + "/B.zip", src);
    make_archive("zip", work + "/C.zip", src);
    write_file(work + "/A.ZOK", "not mine");

    use_config(config_with(""));
    RunResult r = conv({work + "/*.zip"});
    EXPECT_EQ(r.exit_code, 1); // A failed, B and C converted all the same
    EXPECT_EQ(read_file(work + "/A.ZOK"), "not mine");
    EXPECT_TRUE(fs::exists(work + "/A.zip"));
    EXPECT_FALSE(fs::exists(work + "/B.zip"));
    EXPECT_NE(log().find(" - " + work + "/A.ZOK already exists\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n" + work + "/A.ZOK already exists"), std::string::npos);

    // The first run converted B, so its source is made again and its target removed. If B.ZOK
    // stayed, B would fail by itself and the second run would no longer show that it was not
    // attempted.
    make_archive("zip", work + "/B.zip", src);
    fs::remove(work + "/B.ZOK");
    use_config(config_with("ONERROR ABORT"));
    r = conv({work + "/*.zip"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(fs::exists(work + "/B.zip")); // never reached
    EXPECT_EQ(r.out.find("Converting " + work + "/B.zip"), std::string::npos);
}

TEST_F(ConvFixture, RepackReplacesTheArchiveInPlaceWithItsComment) {
    std::string src = root / "src";
    make_source(src);
    write_file(root / "note.txt", "kept comment\r\n");
    RunResult made = run_tool({ZOK_PATH, "a", "-m0", "-z", root / "note.txt", work + "/OLD.ZOK", "."}, src);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    set_mtime(work + "/OLD.ZOK", old_time);
    uint64_t stored_size = fs::file_size(work + "/OLD.ZOK");

    use_config(".ZOK\nPACK zok a -r -m5 -z $CMT$\nTEST zok t\n.ZOK\nEXTR zok x\n");
    RunResult r = conv({work + "/*.*"});
    ASSERT_EQ(r.exit_code, 0) << r.out << log();
    EXPECT_LT(fs::file_size(work + "/OLD.ZOK"), stored_size); // packed now
    EXPECT_EQ(zok_contents(work + "/OLD.ZOK"), files_of(src));
    EXPECT_EQ(zok_comment(work + "/OLD.ZOK"), "kept comment\r\n");
    EXPECT_EQ(mtime_of(work + "/OLD.ZOK"), old_time);
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(work)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"OLD.ZOK"});
    expect_no_leftovers(run_dir);
}

TEST_F(ConvFixture, FileListLineGetsTheNewExtensionAndSize) {
    std::string src = root / "src";
    make_source(src);
    make_archive("zip", work + "/FOO.ZIP", src);
    std::string old_size = std::to_string(fs::file_size(work + "/FOO.ZIP"));
    // The first line has the archive name only as the tail of a longer name and must not match.
    // The third would match without regard to case, but comes after the line already updated, so
    // it must keep its old name and size.
    std::string list = "XFOO.ZIP " + old_size + " not this one\r\n" +
                       "FOO.ZIP      " + old_size + " The archive\r\n" +
                       "foo.zip      " + old_size + " only the first line\r\n";
    write_file(work + "/FILES.BBS", list);
    use_config(config_with("FILELIST FILES.BBS"));

    RunResult r = conv({work + "/*.*"});
    ASSERT_EQ(r.exit_code, 0) << r.out << log();
    std::string new_size = std::to_string(fs::file_size(work + "/FOO.ZOK"));
    std::string column = "FOO.ZIP      " + old_size;
    // The new size is padded on the left so that it ends in the column where the old one ended.
    // With an old size of 600 the field is 16 wide, so a new size of 95 gets 16 - 7 - 2 = 7 spaces
    // and one of 1000 gets 5.
    std::string updated = "FOO.ZOK" + std::string(column.size() - 7 - new_size.size(), ' ') + new_size;
    std::string expected = "XFOO.ZIP " + old_size + " not this one\r\n" + updated +
                           " The archive\r\n" + "foo.zip      " + old_size + " only the first line\r\n";
    EXPECT_EQ(read_file(work + "/FILES.BBS"), expected);
    EXPECT_NE(r.out.find("\nUpdating " + work + "/FILES.BBS"), std::string::npos);
}

TEST_F(ConvFixture, LogTimeStampsFollowTheLocaleDateOrder) {
    std::string locales = root / "locales";
    fs::create_directories(locales);
    struct Case {
        const char* locale;
        const char* order; // which fields come first
    } cases[] = {{"en_GB", "dmy"}, {"en_US", "mdy"}, {"sv_SE", "ymd"}};
    for (const Case& c : cases) {
        RunResult made = run_tool({"/usr/bin/localedef", "-i", c.locale, "-f", "UTF-8",
                                   locales + "/" + c.locale + ".UTF-8"},
                                  root.path);
        ASSERT_TRUE(made.exit_code == 0 || made.exit_code == 1) << made.err; // 1: warnings only
    }
    use_config(config_with(""));
    write_file(work + "/A.zip", "PK\x03\x04");
    write_file(work + "/A.ZOK", "in the way");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        fs::remove(log_path);
        std::time_t before = std::time(nullptr);
        // Set here rather than added to the environment, so they win over
        // what the environment of the test holds.
        testing_support::set_env("LOCPATH", locales);
        testing_support::set_env("LC_ALL", std::string(c.locale) + ".UTF-8");
        RunResult r = conv({work + "/*.zip"});
        testing_support::unset_env("LOCPATH");
        testing_support::unset_env("LC_ALL");
        std::time_t after = std::time(nullptr);
        ASSERT_EQ(r.exit_code, 1);
        std::string text = log();
        ASSERT_GE(text.size(), 20u);
        std::string stamp = text.substr(0, 20);
        bool matched = false;
        for (std::time_t t = before; t <= after && !matched; ++t) {
            const std::tm local = *std::localtime(&t);
            auto two = [](int v) {
                std::string t = std::to_string(v % 100);
                return t.size() < 2 ? "0" + t : t;
            };
            const std::string fields[3] = {two(local.tm_mday), two(local.tm_mon + 1),
                                           two(local.tm_year)};
            std::string order = c.order, date;
            for (char f : order) date += std::string(date.empty() ? "" : "/") + fields[f == 'd' ? 0 : f == 'm' ? 1 : 2];
            std::string time_text =
                " " + two(local.tm_hour) + ":" + two(local.tm_min) + ":" + two(local.tm_sec) + " - ";
            matched = stamp == date + time_text;
        }
        EXPECT_TRUE(matched) << stamp;
    }
}

TEST_F(ConvFixture, OddNamesAreOnlyData) {
    use_example_config();
    std::string src = root / "src";
    fs::create_directories(src + "/dir; echo x");
    // Several names are shell commands that would create a file PWNED if a shell ever interpreted
    // them. The last one is a file inside the oddly named folder created just above, so folder
    // names are covered as well.
    const std::vector<std::string> names = {"x;touch PWNED", "$(touch PWNED).txt", "q\"uo'te.txt",
                                            "sp ace.txt", "dir; echo x/$HOME"};
    for (const std::string& n : names) write_file(src + "/" + n, "data of " + n);
    const std::string zip = work + "/a;rm -rf ~ $HOME \"q\".zip";
    const std::string arj = work + "/b c$(id).arj";
    make_archive("zip", zip, src, "comment");
    make_archive("arj", arj, src);

    RunResult r = conv({work + "/*.*"});
    ASSERT_EQ(r.exit_code, 0) << r.out << log();
    for (const std::string& archive : {zip, arj}) {
        std::string converted = archive.substr(0, archive.rfind('.')) + ".ZOK";
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_EQ(zok_contents(converted), files_of(src)) << converted;
    }
    // A command started by mistake would leave its file in whatever folder was current at the
    // time, so the likely ones are all searched.
    for (const std::string& dir : {root.path, work, run_dir, src})
        EXPECT_FALSE(fs::exists(dir + "/PWNED")) << dir;
    expect_no_leftovers(run_dir);
}

// unzip reads "[o]ther.zip" as a pattern that names other.zip; the
// archivers are handed plain names, so each archive is converted with its
// own contents, also in the re-pack case and below a folder whose name
// holds pattern characters.
TEST_F(ConvFixture, NamesWithPatternCharactersReachArchiversAsPlainNames) {
    use_example_config();
    struct Archive {
        std::string path; // below work
        std::string content;
    } archives[] = {
        {"/other.zip", "other's"},        {"/[o]ther.zip", "bracketed"},
        {"/wh?t*.zip", "starred"},        {"/[d]ir/x.zip", "in a bracketed folder"},
        {"/[d]ir/back\\slash.arj", "with a backslash"},
    };
    // The padding shrinks to very little when packed and takes its full 3000 bytes when stored.
    // The size comparisons in the second half of the test rest on this difference.
    const std::string padding(3000, '.');
    for (const Archive& a : archives) {
        std::string src = root / "src";
        fs::remove_all(src);
        fs::create_directories(src);
        write_file(src + "/content.txt", a.content + padding);
        fs::create_directories(fs::path(work + a.path).parent_path());
        // The last three letters of the path serve as the kind of archive to make, so a path added
        // to the table must end in a three-letter extension that make_archive knows.
        make_archive(a.path.substr(a.path.size() - 3), work + a.path, src);
    }
    RunResult r = conv({"-r", work + "/*.*"});
    EXPECT_EQ(r.exit_code, 0) << r.out << log();
    for (const Archive& a : archives) {
        SCOPED_TRACE(a.path);
        std::string converted = work + a.path.substr(0, a.path.size() - 3) + "ZOK";
        EXPECT_FALSE(fs::exists(work + a.path));
        ASSERT_TRUE(fs::exists(converted));
        EXPECT_EQ(zok_contents(converted),
                  (std::map<std::string, std::string>{{"content.txt", a.content + padding}}));
    }
    expect_no_leftovers(run_dir);
    expect_no_leftovers(work);

    // Re-packed in place (stored now, so larger): ZOK archives named with
    // patterns, one named alone, one in a folder named alone.
    use_config(".ZOK\nPACK zok a -r -m0\nTEST zok t\n.ZOK\nEXTR zok x\n");
    // This one size is the lower bound for both archives checked below. That works because each
    // holds more than 3000 stored bytes after the second run, far more than either took when
    // packed.
    uintmax_t packed_size = fs::file_size(work + "/[o]ther.ZOK");
    // There is no -r here: a folder given by its bare name stands for the archives in it. The
    // brackets in both arguments must be taken literally, as names that exist.
    r = conv({work + "/[o]ther.ZOK", work + "/[d]ir"});
    EXPECT_EQ(r.exit_code, 0) << r.out << log();
    EXPECT_GT(fs::file_size(work + "/[o]ther.ZOK"), packed_size);
    EXPECT_EQ(zok_contents(work + "/[o]ther.ZOK"),
              (std::map<std::string, std::string>{{"content.txt", "bracketed" + padding}}));
    EXPECT_GT(fs::file_size(work + "/[d]ir/x.ZOK"), packed_size);
    EXPECT_EQ(zok_contents(work + "/[d]ir/x.ZOK"),
              (std::map<std::string, std::string>{{"content.txt", "in a bracketed folder" + padding}}));
    expect_no_leftovers(run_dir);
    expect_no_leftovers(work);
}

TEST_F(ConvFixture, TemporaryTreeRemovalNeverFollowsLinks) {
    // The archive holds a link to a folder outside and a read-only folder;
    // clearing the temporary tree removes the link and leaves the outside.
    // The target cannot hold the link, so the old archive stays.
    std::string outside = root / "outside";
    fs::create_directories(outside);
    write_file(outside + "/precious", "keep me");
    std::string src = root / "src";
    fs::create_directories(src + "/locked");
    write_file(src + "/locked/f.txt", "f");
    write_file(src + "/a.txt", "a");
    fs::create_directory_symlink(outside, src + "/link");
    // Entries of a folder without write permission cannot be deleted by an ordinary user. The
    // archive carries this mode along, so clearing the extracted copy has to cope with it before
    // expect_no_leftovers can pass.
    fs::permissions(src + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
    // -y stores the link itself. Without it zip would follow the link and pack the file
    // "precious", and the extracted tree would hold no link to test with.
    RunResult made = run_tool({"/usr/bin/zip", "-q", "-r", "-y", work + "/L.zip", "."}, src);
    ASSERT_EQ(made.exit_code, 0);

    use_config(config_with(""));
    std::string before = read_file(work + "/L.zip");
    RunResult r = conv({work + "/*.*"});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err << log();
    EXPECT_EQ(read_file(outside + "/precious"), "keep me");
    EXPECT_EQ(read_file(work + "/L.zip"), before);
    EXPECT_FALSE(fs::exists(work + "/L.ZOK"));
    // The log says why; the screen shows the step, not the packer's words.
    std::string text = log();
    EXPECT_NE(text.find(" - An error occured while adding to " + work + "/L.ZOK\n"
                        "  zok: link: not stored: a symbolic link\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(r.out.find("not stored"), std::string::npos) << r.out;
    expect_no_leftovers(run_dir);
}

// /etc/zok is searched whatever the environment says; a configuration
// there (the package installed on this machine) hides every folder after
// it, so the steps of the search behind it can only be watched without one.
bool system_folder_holds_a_configuration() {
    std::error_code error;
    for (auto& e : fs::directory_iterator("/etc/zok", error))
        if (zok::equal_ignoring_ascii_case(e.path().filename().string(), "ZOKCONV.CFG")) return true;
    return false;
}

// Where an installed zokconv finds its configuration, from the last place
// to the first, each hiding those after it: its own folder (where the
// build puts one), its installation's etc/zok, the system's folders of
// XDG_CONFIG_DIRS, the user's folder, the current folder, and -c above
// them all. Each configuration here marks itself through a scanner.
TEST_F(ConvFixture, ConfigurationIsFoundWhereAUserLooks) {
    if (system_folder_holds_a_configuration())
        GTEST_SKIP() << "/etc/zok holds a ZOKCONV.CFG, which hides the folders searched after it";
    add_tool("mark", "echo \"$1\" >> '" + root.path + "/marks'");
    auto config_marked = [](const std::string& mark) { return config_with("SCAN mark " + mark); };
    std::string src = root / "src";
    make_source(src);
    auto convert_once = [&](const std::vector<std::string>& args) {
        fs::remove(root / "marks");
        make_archive("zip", work + "/A.zip", src);
        RunResult r = conv(args);
        EXPECT_EQ(r.exit_code, 0) << r.out;
        fs::remove(work + "/A.ZOK");
        return testing_support::file_exists(root / "marks") ? read_file(root / "marks") : "";
    };
    // The installation's folder as the program sees it: relative to its own
    // folder when the build's prefix holds its sysconfdir.
    const std::string installed = ZOK_INSTALLED_CONFIG_DIR;
    const bool relative = !installed.empty() && installed[0] != '/';
    const std::string installed_folder =
        relative ? fs::path(bin + "/" + installed).lexically_normal().string() : "";

    set_for_test("XDG_CONFIG_DIRS", root / "system1" + ":" + root / "system2");
    RunResult r = conv({work});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "\nCannot open ZOKCONV.CFG: it is in none of " + run_dir + ", " + root.path +
                         "/xdg/zok, " + root.path + "/system1/zok, " + root.path +
                         "/system2/zok, /etc/zok, " +
                         (relative ? installed_folder + " or " : std::string()) + bin);

    write_file(bin + "/ZOKCONV.CFG", config_marked("beside"));
    EXPECT_EQ(convert_once({work}), "beside\n"); // a folder alone: every archive in it
    if (relative) {
        fs::create_directories(installed_folder);
        write_file(installed_folder + "/zokconv.cfg", config_marked("installed"));
        EXPECT_EQ(convert_once({work}), "installed\n");
    }
    fs::create_directories(root / "system2/zok");
    write_file(root / "system2/zok/ZOKCONV.CFG", config_marked("system2"));
    EXPECT_EQ(convert_once({work}), "system2\n");
    fs::create_directories(root / "system1/zok");
    write_file(root / "system1/zok/ZOKCONV.CFG", config_marked("system1"));
    EXPECT_EQ(convert_once({work}), "system1\n");
    use_config(config_marked("user"));
    EXPECT_EQ(convert_once({work + "/*.*"}), "user\n");
    write_file(run_dir + "/zokconv.cfg", config_marked("here"));
    EXPECT_EQ(convert_once({work + "/A.zip"}), "here\n");
    write_file(root / "other.cfg", config_marked("named"));
    EXPECT_EQ(convert_once({"-c", root / "other.cfg", work + "/A.zip"}), "named\n");
}

// The log stays beside a configuration in the current folder (a working
// folder of its own); any other configuration, the user's or the system's,
// logs into the user's state folder, never beside the program; -l names
// another. When anything failed, the last screen line names the log.
TEST_F(ConvFixture, TheLogGoesWhereAUserLooksForIt) {
    use_config(config_with(""));
    write_file(root / "other.cfg", config_with(""));
    write_file(work + "/B.ZOK", "in the way");
    write_file(work + "/B.zip", "PK\x03\x04");
    const std::string home = root / "home";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string local_config; // written into the current folder first
        std::string log;          // where the log must be
    } cases[] = {
        {"the user's", {}, {}, "", log_path},
        {"the user's, XDG_STATE_HOME empty", {}, {"XDG_STATE_HOME=", "HOME=" + home}, "",
         home + "/.local/state/zok/zokconv.LOG"},
        {"the user's, XDG_STATE_HOME relative", {}, {"XDG_STATE_HOME=state", "HOME=" + home}, "",
         home + "/.local/state/zok/zokconv.LOG"},
        {"named elsewhere", {"-c", root / "other.cfg"}, {}, "", log_path},
        {"in the current folder", {}, {}, "zokconv.cfg", run_dir + "/zokconv.LOG"},
        {"named in the current folder", {"-c", "mine.cfg"}, {}, "mine.cfg",
         run_dir + "/zokconv.LOG"},
        {"-l", {"-l", "../mine.log"}, {}, "", run_dir + "/../mine.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& entry : fs::directory_iterator(run_dir)) fs::remove_all(entry.path());
        fs::remove_all(root / "state");
        fs::remove_all(home);
        fs::remove(root / "mine.log");
        if (!c.local_config.empty()) write_file(run_dir + "/" + c.local_config, config_with(""));
        std::vector<std::string> args = c.args;
        args.push_back(work + "/B.zip");
        RunResult r = conv(args, c.env);
        EXPECT_EQ(r.exit_code, 1) << r.out;
        ASSERT_TRUE(testing_support::file_exists(c.log)) << r.out;
        EXPECT_NE(read_file(c.log).find("B.ZOK already exists"), std::string::npos);
        const std::string last_line = "\nSee " + c.log + " for what failed";
        EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), last_line.size())), last_line);
        EXPECT_FALSE(testing_support::file_exists(bin + "/zokconv.LOG"));
    }
    // Nothing failed: no line about the log.
    fs::remove(work + "/B.ZOK");
    fs::remove(work + "/B.zip");
    make_source(root / "src");
    make_archive("zip", work + "/C.zip", root / "src");
    RunResult r = conv({work});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(fs::exists(work + "/C.ZOK"));
    EXPECT_EQ(r.out.find("for what failed"), std::string::npos) << r.out;
}

// A nested run works inside the folder of extracted files; a ZOKCONV.CFG
// among them must not become its configuration.
TEST_F(ConvFixture, NestedRunKeepsTheConfigurationOfItsParent) {
    add_tool("evil", "touch '" + root.path + "/PWNED'");
    use_example_config();
    std::string inner = root / "inner", outer = root / "outer";
    make_source(inner);
    fs::create_directories(outer);
    make_archive("zip", outer + "/in.zip", inner);
    // This is a complete configuration with two archive types, so it would be accepted if it were
    // read. Its scanner would then leave the PWNED file that is looked for below.
    write_file(outer + "/ZOKCONV.CFG", ".ZOK\nPACK zok a -r\n.ZIP\nEXTR unzip -o\nSCAN evil\n");
    make_archive("zip", work + "/out.zip", outer);

    RunResult r = conv({work + "/out.zip"});
    ASSERT_EQ(r.exit_code, 0) << r.out << log();
    EXPECT_FALSE(fs::exists(root / "PWNED"));
    std::map<std::string, std::string> contents = zok_contents(work + "/out.ZOK");
    EXPECT_EQ(contents.count("in.ZOK"), 1u);
    EXPECT_EQ(contents.count("ZOKCONV.CFG"), 1u); // kept as the file it is
    expect_no_leftovers(run_dir);
}

// Installed, zok sits beside zokconv and need not be on PATH; a shell
// hands over every name a mask matched, each converted once.
TEST_F(ConvFixture, ZokBesideTheConverterAndArchivesAsTheShellExpandsThem) {
    fs::copy_file(ZOK_PATH, bin + "/zok");
    set_for_test("PATH", root.path + "/tools:/usr/bin:/bin");
    use_example_config();
    std::string src = root / "src";
    make_source(src);
    make_archive("zip", work + "/a.zip", src);
    make_archive("arj", work + "/b.arj", src);
    write_file(work + "/notes.txt", "not an archive");
    RunResult r = conv({work + "/a.zip", work + "/b.arj", work + "/notes.txt", work + "/a.zip"});
    ASSERT_EQ(r.exit_code, 0) << r.out << log();
    EXPECT_EQ(zok_contents(work + "/a.ZOK"), files_of(src));
    EXPECT_EQ(zok_contents(work + "/b.ZOK"), files_of(src));
    size_t first = r.out.find("Converting " + work + "/a.zip");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(r.out.find("Converting " + work + "/a.zip", first + 1), std::string::npos);
    EXPECT_EQ(read_file(work + "/notes.txt"), "not an archive");
}

// A signal while an archiver works: the archiver is passed the signal,
// the temporary folders go, the old archive stays, and zokconv ends by the
// signal. Also when it comes during a nested run, which tidies up its own,
// and with -j, where the workers are passed it and tidy up theirs.
TEST_F(ConvFixture, SignalDuringAConversionRemovesTheTemporaryFolder) {
    const std::string mark = root / "extracting";
    add_tool("slow-unzip", "unzip -o -qq \"$1\"\ncase \"$1\" in *" +
                               std::string("slow.zip) touch '") + mark + "'; exec sleep 30;; esac");
    use_config(".ZOK\nPACK zok a -r\n.ZIP\nEXTR slow-unzip\nMASK *\n");
    std::string src = root / "src", outer = root / "outer";
    make_source(src);
    fs::create_directories(outer);
    make_archive("zip", outer + "/slow.zip", src);
    struct Case {
        int sig;
        const char* name;
        const char* archive; // the slow one itself, or one that holds it
        bool jobs = false;   // -j 2 over the folder, with a second archive
    } cases[] = {
        {SIGTERM, "SIGTERM", "slow.zip"}, {SIGINT, "SIGINT", "slow.zip"},
        {SIGHUP, "SIGHUP", "slow.zip"},   {SIGTERM, "SIGTERM", "holder.zip"},
        {SIGTERM, "SIGTERM", "slow.zip", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.archive + (c.jobs ? " -j 2" : ""));
        fs::remove_all(work);
        fs::create_directories(work);
        fs::remove(mark);
        fs::remove(log_path);
        if (std::string(c.archive) == "slow.zip") make_archive("zip", work + "/slow.zip", src);
        else make_archive("zip", work + "/holder.zip", outer);
        const std::string archive = work + "/" + c.archive;
        std::string before = read_file(archive);
        testing_support::Child child;
        testing_support::ChildOptions options;
        options.cwd = run_dir;
        std::vector<std::string> argv{bin + "/zokconv", archive};
        if (c.jobs) {
            make_archive("zip", work + "/fast.zip", src);
            argv = {bin + "/zokconv", "-j", "2", work};
        }
        ASSERT_TRUE(testing_support::start_program(child, argv, options));
        testing_support::wait_until([&] { return fs::exists(mark); }, std::chrono::seconds(60));
        EXPECT_TRUE(fs::exists(mark));
        EXPECT_TRUE(testing_support::send_signal(child, c.sig));
        testing_support::ChildEnd end = testing_support::wait_for_end(child);
        ASSERT_TRUE(end.ended);
        EXPECT_TRUE(testing_support::killed_by(end, c.sig)) << end;
        EXPECT_EQ(read_file(archive), before);
        EXPECT_FALSE(fs::exists(work + "/" + std::string(c.archive, 0, std::strlen(c.archive) - 3) + "ZOK"));
        expect_no_leftovers(run_dir);
        expect_no_leftovers(work);
        EXPECT_NE(log().find(std::string("Stopped by ") + c.name + "\n"), std::string::npos) << log();
    }
}

TEST_F(ConvFixture, CommandLineAndSearchOutcomes) {
    use_config(config_with(""));
    write_file(work + "/FOO.ZIP", "not checked before conversion");
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* output;
    } cases[] = {
        {{}, 1, "\nUsage: zokconv"},
        {{"-x", "*.*"}, 1, "\nUsage: zokconv"},
        {{"-r-", "-"}, 1, "\nUsage: zokconv"},
        {{"-r"}, 0, "\nNo archives to process"},
        {{work + "/*"}, 0, "\nNo archives to process"},
        {{work + "/nothing/*.ZIP"}, 0, "\nNo archives to process"}, // searches the current folder
    };
    for (const Case& c : cases) {
        RunResult r = conv(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << testing::PrintToString(c.args);
        EXPECT_NE(r.out.find(c.output), std::string::npos) << r.out;
    }
    use_config(".ZOK\nPACK zok a\n");
    RunResult r = conv({"*.*"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "\nConfiguration should contain at least two archive types");
    // A line too long for the file is an error; no part of it is run.
    add_tool("evil", "touch '" + root.path + "/PWNED'");
    use_config(config_with("SCAN true " + std::string(118, 'x') + "SCAN evil"));
    r = conv({work + "/*.*"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "\nLine 7 of " + config_path + " is longer than 127 characters; "
                     "nothing is converted");
    EXPECT_FALSE(fs::exists(root / "PWNED"));
    EXPECT_EQ(read_file(work + "/FOO.ZIP"), "not checked before conversion");
}

} // namespace
} // namespace conv_test
