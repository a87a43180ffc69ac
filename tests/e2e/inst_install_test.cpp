// inst_install_test.cpp - installers made by `zok a -inst` (and a few
// crafted ones) installing their files, run headless with a key file: what
// lands on disk, the events, the error codes, volumes, the authenticity
// variables, the fault seam's failures and signals.
//
// Files go to "out" below the test's directory (DestDir = "out"). The exit
// scrolls the last screen up by one line, so row y of the script is row
// y - 1 of the dump.
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>

#include "archive/crc32.h"
#include "archive/format.h"
#include "tests/e2e/inst_fixture.h"
#include "tests/e2e/sfx_fixture.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

using namespace inst_test;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::write_file;

namespace {

// 2020-05-17 12:00:00 local time, on an even second as DOS times are.
time_t sample_seconds() {
    struct tm t = {};
    t.tm_year = 120;
    t.tm_mon = 4;
    t.tm_mday = 17;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return mktime(&t);
}

using testing_support::file_mode;
using testing_support::file_time;

// Where the dump shows the script's row y.
const std::string& script_row(const ScreenDump& d, int y) { return d.row(y - 1); }

// An installer running with its keys on a pipe, typed while it runs: the
// keys of a key file are all there at once, and the installation's
// keyboard polling takes every key that waits (OnKey sees it), so a key
// meant for a window that opens during the installation must come once the
// installer waits for it.
struct LiveRun {
    testing_support::Child child;
    LiveRun(const Installer& inst, const std::vector<std::string>& env) {
        testing_support::ChildOptions options;
        options.cwd = inst.dir.path;
        options.env = {"HOME=" + inst.dir / "home", "ZOK_SCREEN_DUMP=" + inst.dir / "dump.txt"};
        options.env.insert(options.env.end(), env.begin(), env.end());
        options.keys_on_pipe = true;
        if (!testing_support::start_program(child, {inst.path}, options)) ADD_FAILURE() << "cannot start";
    }
    void type(const std::string& bytes) {
        if (!bytes.empty() && !testing_support::type_keys(child, bytes)) ADD_FAILURE() << "cannot type";
    }
    // Until the installer has read every key typed so far and sleeps: it
    // waits for the next key (or a DELAY runs).
    void wait_until_waiting() {
        if (!testing_support::wait_until_keys_read(child) || !testing_support::wait_until_sleeping(child.pid))
            ADD_FAILURE() << "the installer never waited for a key";
    }
    void type_when_waiting(const std::string& bytes) {
        wait_until_waiting();
        type(bytes);
    }
    // Closes the keys (the end of the input) and waits: the exit code, or
    // 128 + the signal.
    int finish() {
        testing_support::close_input(child);
        testing_support::ChildEnd end = testing_support::wait_for_end(child);
        if (!end.ended) return -1;
        return end.signal != 0 ? 128 + end.signal : end.exit_code;
    }
};

const std::string to_out = "DestDir = \"out\"\r\n";
// FileDone writes each ordinal on row 5.
const std::string show_file_done = "GOTOXY 1, 5\r\nPROC FileDone\r\nTEXT Par1, \" \"\r\nENDP\r\n";

TEST(InstallerInstall, MasksPickTheFiles) {
    // Unquoted, *.EXE would be split at its '*'; SETUP.EXE has no wildcard
    // and so names the top directory's file only.
    Installer inst(to_out + "INCLUDE \"*.EXE\"\r\nEXCLUDE SETUP.EXE\r\n",
                   {{"A.EXE", "a"}, {"SETUP.EXE", "s"}, {"SUB/SETUP.EXE", "ss"}, {"SUB/C.EXE", "c"},
                    {"B.TXT", "b"}});
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
    RunResult r = inst.run("");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(inst.dir / "out/A.EXE"), "a");
    EXPECT_EQ(read_file(inst.dir / "out/SUB/SETUP.EXE"), "ss");
    EXPECT_EQ(read_file(inst.dir / "out/SUB/C.EXE"), "c");
    EXPECT_FALSE(file_exists(inst.dir / "out/SETUP.EXE"));
    EXPECT_FALSE(file_exists(inst.dir / "out/B.TXT"));
}

TEST(InstallerInstall, WithoutAScriptEverythingGoesHereAndExitInstallsNothing) {
    Installer plain("", {{"A.TXT", "a"}, {"DOC/B.TXT", "b"}});
    ASSERT_EQ(plain.made.exit_code, 0) << plain.made.err;
    EXPECT_EQ(plain.run("").exit_code, 0);
    EXPECT_EQ(read_file(plain.dir / "A.TXT"), "a");
    EXPECT_EQ(read_file(plain.dir / "DOC/B.TXT"), "b");

    Installer ends(to_out + "EXIT 0\r\n", {{"A.TXT", "a"}});
    EXPECT_EQ(ends.run("").exit_code, 0);
    EXPECT_FALSE(file_exists(ends.dir / "out"));
}

TEST(InstallerInstall, EveryOverwriteWordWithOlderEqualAndNewerFiles) {
    const time_t t = sample_seconds();
    struct Case {
        const char* word;
        // What OLDER, EQUAL, NEWER and MISSING hold afterwards ("" absent).
        const char* older;
        const char* equal;
        const char* newer;
        const char* missing;
    };
    const Case cases[] = {
        {"ON", "new", "new", "new", "new"},
        {"OFF", "old", "old", "old", "new"},
        {"FRESH", "new", "old", "old", ""},
        {"UPDATE", "new", "old", "old", "new"},
    };
    for (const Case& c : cases) {
        Installer inst(to_out + "OVERWRITE " + c.word + "\r\n",
                       {{"OLDER", "new"}, {"EQUAL", "new"}, {"NEWER", "new"}, {"MISSING", "new"}}, {}, t);
        ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
        testing_support::make_dirs(inst.dir / "out");
        const std::pair<const char*, time_t> existing[] = {
            {"OLDER", t - 86400}, {"EQUAL", t}, {"NEWER", t + 86400}};
        for (const auto& [name, when] : existing) {
            write_file(inst.dir / ("out/" + std::string(name)), "old");
            Installer::set_time(inst.dir / ("out/" + std::string(name)), when);
        }
        RunResult r = inst.run("");
        EXPECT_EQ(r.exit_code, 0) << c.word;
        auto content = [&](const char* name) {
            std::string path = inst.dir / ("out/" + std::string(name));
            return file_exists(path) ? read_file(path) : std::string();
        };
        EXPECT_EQ(content("OLDER"), c.older) << c.word;
        EXPECT_EQ(content("EQUAL"), c.equal) << c.word;
        EXPECT_EQ(content("NEWER"), c.newer) << c.word;
        EXPECT_EQ(content("MISSING"), c.missing) << c.word;
        if (c.missing[0] != '\0') {
            EXPECT_EQ(file_time(inst.dir / "out/MISSING"), t) << c.word;
        }
    }
}

TEST(InstallerInstall, OverwritingReplacesALinkInsteadOfWritingThroughIt) {
    Installer inst(to_out, {{"LINK.TXT", "new"}});
    testing_support::make_dirs(inst.dir / "out");
    write_file(inst.dir / "target.txt", "target");
    std::filesystem::create_symlink(inst.dir / "target.txt", inst.dir / "out/LINK.TXT");
    EXPECT_EQ(inst.run("").exit_code, 0);
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::symlink_status(inst.dir / "out/LINK.TXT", ec);
    ASSERT_FALSE(ec);
    EXPECT_TRUE(std::filesystem::is_regular_file(st));
    EXPECT_EQ(read_file(inst.dir / "out/LINK.TXT"), "new");
    EXPECT_EQ(read_file(inst.dir / "target.txt"), "target");
}

TEST(InstallerInstall, DestDirWithMissingDirectories) {
    Installer inst("DestDir = \"out\\deep\\er\"\r\n", {{"DOC/A.TXT", "a"}});
    EXPECT_EQ(inst.run("").exit_code, 0);
    EXPECT_EQ(read_file(inst.dir / "out/deep/er/DOC/A.TXT"), "a");
    // "~\" is the home directory (the fixture's own).
    Installer home("DestDir = \"~\\app\"\r\n", {{"A.TXT", "a"}});
    EXPECT_EQ(home.run("").exit_code, 0);
    EXPECT_EQ(read_file(home.dir / "home/app/A.TXT"), "a");
}

TEST(InstallerInstall, FileDoneOrdinalsWithGapsDirectoriesAndSolidArchives) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"A.TXT", "a"}, {"B.TXT", "b"}, {"DOC/C.TXT", "c"}, {"D.TXT", "d"}};
    // Entries in this order: A.TXT 1, B.TXT 2, DOC 3 (a directory), DOC\C.TXT 4, D.TXT 5.
    const std::vector<std::string> paths = {"A.TXT", "B.TXT", "DOC", "D.TXT"};
    struct Case {
        const char* what;
        std::string selection;
        std::vector<std::string> options;
        const char* ordinals;
    };
    const Case cases[] = {
        {"everything", "", {}, "1 2 3 4 5 "},
        {"gaps", "INCLUDE B.TXT, \"DOC\\*.*\"\r\n", {}, "2 4 "},
        {"solid, everything", "", {"-s"}, "1 2 3 4 5 "},
        // A.TXT is unpacked to keep the stream going, without FileDone.
        {"solid, gaps", "INCLUDE B.TXT, \"DOC\\*.*\"\r\n", {"-s"}, "2 4 "},
    };
    for (const Case& c : cases) {
        Installer inst(to_out + c.selection + show_file_done, files, c.options, 0, paths);
        ASSERT_EQ(inst.made.exit_code, 0) << c.what << inst.made.err;
        RunResult r = inst.run("");
        EXPECT_EQ(r.exit_code, 0) << c.what;
        EXPECT_EQ(script_row(inst.dump(), 5).substr(0, strlen(c.ordinals)), c.ordinals) << c.what;
        EXPECT_EQ(read_file(inst.dir / "out/DOC/C.TXT"), "c") << c.what;
        EXPECT_EQ(file_exists(inst.dir / "out/A.TXT"), c.selection.empty()) << c.what;
        // Installed again: the directory exists, FileDone all the same.
        if (c.selection.empty()) {
            inst.run("");
            EXPECT_EQ(script_row(inst.dump(), 5).substr(0, 10), "1 2 3 4 5 ") << c.what;
        }
    }
}

TEST(InstallerInstall, EncipheredEntriesNeedThePassword) {
    testing_support::TempDir keys;
    write_file(keys / "pw", "secret\n");
    struct Case {
        const char* script;
        const char* method;
        int exit_code;
    };
    // 5,000 bytes are no whole number of cipher blocks: stored, the data
    // is padded, and the padding must not reach the file.
    const Case cases[] = {
        {"Password = \"secret\"\r\n", "-m3", 0},
        {"Password = \"secret\"\r\n", "-m0", 0},
        {"", "-m3", 2},                          // read without deciphering: fails its check
        {"Password = \"wrong\"\r\n", "-m0", 2},
    };
    for (const Case& c : cases) {
        Installer inst(to_out + c.script, {{"A.TXT", std::string(5000, 'x')}},
                       {"--password-file", keys / "pw", c.method});
        ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
        RunResult r = inst.run("");
        EXPECT_EQ(r.exit_code, c.exit_code) << c.script;
        // A file that failed its check stays as it was unpacked.
        EXPECT_TRUE(file_exists(inst.dir / "out/A.TXT")) << c.script;
        EXPECT_EQ(read_file(inst.dir / "out/A.TXT") == std::string(5000, 'x'), c.exit_code == 0);
        if (c.exit_code == 2) {
            EXPECT_NE(script_row(inst.dump(), 12).find("CRC errors in archive"), std::string::npos);
        }
    }
}

// An installer crafted with the writer: the real stub, a stored script as
// the comment, the entries as given.
struct Crafted {
    testing_support::TempDir dir;
    sfx_test::SfxImage image{ZOKINST_PATH};
    explicit Crafted(const std::string& script) {
        zok::write::ArchiveOptions o;
        o.comment = script;
        zok::write::writer_begin(&image.w, o);
    }
    // Adds an entry; with a Unix mode, as written on this platform.
    void add(zok::write::Entry e, const std::string& data, uint16_t unix_mode = 0) {
        uint32_t at = image.w.out.position;
        zok::write::writer_add_entry(&image.w, e, data);
        if (unix_mode == 0) return;
        uint8_t* p = image.image.data() + at;
        p[15] = 3;
        zok::put_le32(p + 28, e.attributes | (uint32_t(unix_mode) << 16));
        zok::put_le16(p, zok::file_header_check(p, reinterpret_cast<const uint8_t*>(e.name.data()),
                                                e.name.size()));
    }
    RunResult run(const std::string& keys = "") {
        image.save(dir / "setup.exe");
        RunOptions o;
        o.cwd = dir.path;
        o.input = keys;
        o.env = {"HOME=" + dir / "home", "ZOK_SCREEN_DUMP=" + dir / "dump.txt"};
        return testing_support::run_program({dir / "setup.exe"}, o);
    }
    ScreenDump dump() const { return read_dump(dir / "dump.txt"); }
};

// A link below DestDir, or a name with a control byte: the file create
// error (4), which runs the script's Error procedure, and nothing written
// where the link points.
TEST(InstallerInstall, ALinkBelowTheDestinationOrAControlByteInANameIsError4) {
    const std::string script = to_out + "PROC Error\r\nGOTOXY 1, 5\r\nTEXT \"error event\"\r\nENDP\r\n";
    struct Case {
        const char* what;
        zok::write::Entry entry;
    };
    const Case cases[] = {
        {"a file behind a link", sfx_test::file_entry("SUB\\F.TXT")},
        {"a directory behind a link", sfx_test::dir_entry("SUB\\D")},
        {"a control byte", sfx_test::file_entry("A\nB")},
    };
    for (const Case& k : cases) {
        Crafted c(script);
        c.add(k.entry, (k.entry.attributes & 0x10) ? "" : "data");
        testing_support::make_dirs(c.dir / "out");
        testing_support::make_dirs(c.dir / "outside");
        std::filesystem::create_symlink("../outside", c.dir / "out/SUB");
        RunResult r = c.run();
        EXPECT_EQ(r.exit_code, 4) << k.what;
        EXPECT_NE(script_row(c.dump(), 5).find("error event"), std::string::npos) << k.what;
        EXPECT_TRUE(std::filesystem::is_empty(c.dir / "outside")) << k.what;
        EXPECT_FALSE(file_exists(c.dir / "out/A\nB")) << k.what;
    }
}

TEST(InstallerInstall, CrcFailureLeavesTheFileAndEndsWithError2) {
    Crafted c(to_out);
    zok::write::Entry bad = sfx_test::file_entry("BAD.TXT");
    bad.override_data_crc = true;
    bad.data_crc = 0x12345678;
    c.add(bad, "wrong bytes");
    c.add(sfx_test::file_entry("LATER.TXT"), "later");
    RunResult r = c.run();
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(read_file(c.dir / "out/BAD.TXT"), "wrong bytes");
    EXPECT_FALSE(file_exists(c.dir / "out/LATER.TXT"));
    EXPECT_NE(script_row(c.dump(), 12).find("CRC errors in archive"), std::string::npos);
}

TEST(InstallerInstall, UnsafeNamesEndWithError4BeforeAnythingIsCreated) {
    const char* const names[] = {"..\\EVIL.TXT", "\\ABS.TXT", "C:DRIVE.TXT", "A\\..\\..\\UP.TXT",
                                 "/ROOT.TXT"};
    for (const char* name : names) {
        Crafted c(to_out);
        c.add(sfx_test::file_entry("GOOD.TXT"), "good");
        c.add(sfx_test::file_entry(name), "evil");
        RunResult r = c.run();
        EXPECT_EQ(r.exit_code, 4) << name;
        EXPECT_EQ(read_file(c.dir / "out/GOOD.TXT"), "good") << name;
        for (const char* there : {"EVIL.TXT", "ABS.TXT", "UP.TXT", "out/A", "out/DRIVE.TXT"})
            EXPECT_FALSE(file_exists(c.dir / there)) << name << ": " << there;
        EXPECT_NE(script_row(c.dump(), 12).find("File create error"), std::string::npos) << name;
    }
    // A DestDir too long for its backslash: nothing at all is created.
    Crafted c("DestDir = \"" + std::string(127, 'd') + "\"\r\n");
    c.add(sfx_test::file_entry("A.TXT"), "a");
    EXPECT_EQ(c.run().exit_code, 4);
    EXPECT_FALSE(file_exists(c.dir / std::string(127, 'd')));
}

TEST(InstallerInstall, UnixPermissionsAndDirectoryDates) {
    Crafted c(to_out);
    zok::write::Entry dir = sfx_test::dir_entry("BIN");
    c.add(dir, "", 040750);
    c.add(sfx_test::file_entry("BIN\\TOOL"), "#!/bin/sh\n", 0104755);  // set-user-ID is dropped
    c.add(sfx_test::file_entry("BIN\\SECRET"), "s", 0100600);
    c.add(sfx_test::file_entry("RO.TXT", 0x21), "r");             // DOS read-only
    c.add(sfx_test::file_entry("PLAIN.TXT"), "p");
    const unsigned mask = testing_support::current_umask();
    RunResult r = c.run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(file_mode(c.dir / "out/BIN"), 0750u);
    EXPECT_EQ(file_mode(c.dir / "out/BIN/TOOL"), 0755u);
    EXPECT_EQ(file_mode(c.dir / "out/BIN/SECRET"), 0600u);
    EXPECT_EQ(file_mode(c.dir / "out/RO.TXT"), 0444u & ~unsigned(mask));
    EXPECT_EQ(file_mode(c.dir / "out/PLAIN.TXT"), 0666u & ~unsigned(mask));
    // The directory's date is the archived one, though files went in later.
    EXPECT_EQ(file_time(c.dir / "out/BIN"), file_time(c.dir / "out/BIN/TOOL"));
    EXPECT_LT(file_time(c.dir / "out/BIN"), time(nullptr) - 86400);
}

TEST(InstallerInstall, FullDiskAndReadErrorsEndWithoutTheErrorEvent) {
    struct Case {
        const char* fault;
        int exit_code;
        bool dump_written;  // a full disk refuses the screen dump too
    };
    // Reads: the search of the stub (pieces of 16 KiB), the headers and the
    // comment come first; 20 reads more lie well inside the entry's data.
    const std::string read_fault =
        "read:" + std::to_string(read_file(ZOKINST_FAULTS_PATH).size() / 16384 + 20);
    const Case cases[] = {{"full:1", 3, false}, {"short:2", 3, true}, {read_fault.c_str(), 1, true}};
    const std::string script = to_out + "PROC Error\r\nGOTOXY 1, 5\r\nTEXT \"error event\"\r\nENDP\r\n";
    // Bytes that do not pack: the entry takes many reads.
    std::string big = noise(1 << 20);
    for (const Case& c : cases) {
        Installer inst(script, {{"BIG.BIN", big}}, {"--stub", ZOKINST_FAULTS_PATH, "-m1"});
        ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
        RunResult r = inst.run("", {std::string("ZOK_FAULT=") + c.fault});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.fault;
        EXPECT_FALSE(file_exists(inst.dir / "out/BIG.BIN")) << c.fault;  // the partly written file
        ScreenDump d = inst.dump();
        ASSERT_EQ(d.valid, c.dump_written) << c.fault;
        if (d.valid) {
            EXPECT_EQ(script_row(d, 5).find("error event"), std::string::npos) << c.fault;
        }
    }
}

TEST(InstallerInstall, HardwareErrorWindowAnsweredWithRetryIgnoreAndAbort) {
    struct Case {
        const char* fault;
        std::string keys;
        int exit_code;
        bool installed;
    };
    const Case cases[] = {
        {"enomedium@create:1", "xR", 0, true},   // keys other than A, R and I do nothing
        {"eio@write:1", "r", 0, true},
        {"eio@write:1", "I", 3, false},          // the write did nothing: a short write
        {"erofs@write:1", "a", 9, false},
        {"enxio@write:1", "", 9, false},         // the end of the input ends the run
    };
    for (const Case& c : cases) {
        Installer inst(to_out + "PROC Error\r\nGOTOXY 1, 5\r\nTEXT \"error event\"\r\nENDP\r\n",
                       {{"A.TXT", "contents"}}, {"--stub", ZOKINST_FAULTS_PATH});
        ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
        LiveRun run(inst, {std::string("ZOK_FAULT=") + c.fault});
        run.type_when_waiting(c.keys);
        EXPECT_EQ(run.finish(), c.exit_code) << c.fault << " " << c.keys;
        EXPECT_EQ(file_exists(inst.dir / "out/A.TXT"), c.installed) << c.fault << " " << c.keys;
        if (c.installed) {
            EXPECT_EQ(read_file(inst.dir / "out/A.TXT"), "contents");
        }
        ScreenDump d = inst.dump();
        ASSERT_TRUE(d.valid);
        EXPECT_EQ(script_row(d, 5).find("error event"), std::string::npos);
        // Answered, the window is gone again; when the input ended while it
        // waited, it stays on the last screen.
        bool shown = false;
        for (const std::string& row : d.text) shown = shown || row.find("Hardware error") != std::string::npos;
        EXPECT_EQ(shown, c.keys.empty()) << c.fault << " " << c.keys;
    }
    // GETDFREE of a drive that is not ready fails quietly: -1, no window,
    // no key taken.
    Installer free_space("F = GETDFREE\r\nK = GETKEY\r\nGOTOXY 1, 5\r\nTEXT F, \" \", K\r\nEXIT 0\r\n", {},
                         {"--stub", ZOKINST_FAULTS_PATH});
    RunResult r = free_space.run("k", {"ZOK_FAULT=enomedium@statfs:1"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(script_row(free_space.dump(), 5).substr(0, 6), "-1 107");
}

// A three-volume installer of one large entry (stored, so the volumes
// split inside it), with the script given. The first volume holds the stub
// and 60,000 bytes of the entry, the second a whole volume's worth, the
// third the rest.
struct ThreeVolumes : Installer {
    std::string data;
    explicit ThreeVolumes(const std::string& script, const std::vector<std::string>& options = {})
        : Installer(script, {{"BIG.BIN", big()}}, with(options)) {
        data = big();
    }
    static size_t volume_size() { return testing_support::read_file(ZOKINST_PATH).size() + 60000; }
    static std::string big() { return noise(volume_size() + 80000); }
    static std::vector<std::string> with(std::vector<std::string> options) {
        options.insert(options.end(), {"-m0", "-v", std::to_string(volume_size())});
        return options;
    }
};

TEST(InstallerVolumes, ThreeVolumesWithAndWithoutChangeVol) {
    const std::string change_vol =
        "GOTOXY 1, 5\r\nPROC ChangeVol\r\nTEXT \"vol \", Par1, \" phase \", Par2, \"; \"\r\nENDP\r\n";
    for (const std::string& script : {to_out, to_out + change_vol}) {
        ThreeVolumes inst(script);
        ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
        ASSERT_TRUE(file_exists(inst.dir / "setup.Z01"));
        RunResult r = inst.run("");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(read_file(inst.dir / "out/BIG.BIN") == inst.data);
        if (script != to_out) {
            EXPECT_EQ(script_row(inst.dump(), 5).substr(0, 30), "vol 0 phase 1; vol 1 phase 1; ");
        }
    }
}

TEST(InstallerVolumes, AMissingVolume) {
    // Without ChangeVol: the "Next volume" box (drawn as a unit test shows)
    // waits for a key and then looks again, until the volume is there.
    ThreeVolumes box(to_out);
    ASSERT_EQ(std::rename((box.dir / "setup.Z00").c_str(), (box.dir / "away.Z00").c_str()), 0);
    {
        LiveRun run(box, {});
        run.type_when_waiting("x");  // still missing: the box again
        run.wait_until_waiting();
        ASSERT_EQ(std::rename((box.dir / "away.Z00").c_str(), (box.dir / "setup.Z00").c_str()), 0);
        run.type_when_waiting("y");
        EXPECT_EQ(run.finish(), 0);
    }
    EXPECT_TRUE(read_file(box.dir / "out/BIG.BIN") == box.data);

    // Nobody brings it: the end of the input ends the run, and the partly
    // written file goes.
    ASSERT_EQ(std::rename((box.dir / "setup.Z00").c_str(), (box.dir / "away.Z00").c_str()), 0);
    std::remove((box.dir / "out/BIG.BIN").c_str());
    RunResult r = box.run("");
    EXPECT_EQ(r.exit_code, 9);
    EXPECT_TRUE(box.dump().valid);
    EXPECT_FALSE(file_exists(box.dir / "out/BIG.BIN"));

    // A ChangeVol procedure points ArcName elsewhere in phase 0 (a DOS path,
    // relative to the installer's directory here); the set goes on from
    // there, and the volume after it is looked for beside it.
    const std::string redirect = to_out +
                                 "GOTOXY 1, 5\r\n"
                                 "PROC ChangeVol\r\n"
                                 "TEXT Par2\r\n"
                                 "IF Par2 = 0\r\n"
                                 "ArcName = \"disk2\\setup.Z00\"\r\n"
                                 "ENDIF\r\n"
                                 "ENDP\r\n";
    ThreeVolumes moved(redirect);
    testing_support::make_dirs(moved.dir / "disk2");
    for (const char* name : {"setup.Z00", "setup.Z01"})
        ASSERT_EQ(std::rename((moved.dir / name).c_str(), (moved.dir / ("disk2/" + std::string(name))).c_str()), 0);
    r = moved.run("");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(read_file(moved.dir / "out/BIG.BIN") == moved.data);
    EXPECT_EQ(script_row(moved.dump(), 5).substr(0, 4), "011 ");
}

TEST(InstallerVolumes, ALaterVolumeThatIsAProgramAndAnEncipheredSplit) {
    testing_support::TempDir keys;
    write_file(keys / "pw", "secret\n");
    ThreeVolumes inst(to_out + "Password = \"secret\"\r\n", {"--password-file", keys / "pw"});
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
    // The second volume behind a program of its own: searched and accepted.
    std::string stub = read_file(ZOKINST_PATH);
    write_file(inst.dir / "setup.Z00", stub + read_file(inst.dir / "setup.Z00"));
    RunResult r = inst.run("");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(read_file(inst.dir / "out/BIG.BIN") == inst.data);
}

TEST(InstallerAuthenticity, TheAvVariables) {
    const std::string show =
        "GOTOXY 1, 5\r\nTEXT \"[\", AVPresent, \"|\", AVUserName, \"|\", AVArcName, \"]\"\r\nEXIT 0\r\n";
    Installer valid(show, {{"A.TXT", "hello"}}, {"-m0", "-av", "Ann Maker"});
    ASSERT_EQ(valid.made.exit_code, 0) << valid.made.err;
    EXPECT_EQ(valid.run("").exit_code, 0);
    std::string row = script_row(valid.dump(), 5);
    EXPECT_EQ(row.substr(0, 13), "[1|Ann Maker|") << row;
    EXPECT_EQ(row.find("|]"), std::string::npos) << row;  // AVArcName is set

    // One byte in front of the record changed: the check fails.
    std::string image = read_file(valid.path);
    size_t at = image.rfind("hello");
    ASSERT_NE(at, std::string::npos);
    image[at] = 'j';
    write_file(valid.path, image);
    EXPECT_EQ(valid.run("").exit_code, 0);
    EXPECT_EQ(script_row(valid.dump(), 5).substr(0, 25), "[-1|AVUserName|AVArcName]");

    Installer absent(show, {{"A.TXT", "hello"}});
    EXPECT_EQ(absent.run("").exit_code, 0);
    EXPECT_EQ(script_row(absent.dump(), 5).substr(0, 33), "[AVPresent|AVUserName|AVArcName] ");
}

TEST(InstallerAuthenticity, EveryVolumeSetsTheVariablesAnew) {
    const std::string script = to_out +
                               "GOTOXY 1, 5\r\nTEXT \"start \", AVPresent, \"; \"\r\n"
                               "PROC ChangeVol\r\nIF Par2 = 1\r\n"
                               "TEXT \"vol \", Par1, \" \", AVPresent, \"; \"\r\nENDIF\r\nENDP\r\n";
    ThreeVolumes inst(script, {"-av", "Ann Maker"});
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
    // A byte of the second volume changed: its record fails, the third's
    // passes; the entry, split over all three, then fails its check.
    std::string second = read_file(inst.dir / "setup.Z00");
    second[second.size() / 2] ^= 1;
    write_file(inst.dir / "setup.Z00", second);
    RunResult r = inst.run("");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(script_row(inst.dump(), 5).substr(0, 27), "start 1; vol 0 -1; vol 1 1;");
}

TEST(InstallerSignals, TerminationDuringALargeEntryDeletesIt) {
    // The key waits in OnKey (polled during the entry's first read), with
    // the entry's file created and being written.
    const std::string script = to_out + "PROC OnKey\r\nDELAY 10000\r\nENDP\r\n";
    Installer inst(script, {{"BIG.BIN", std::string(4 << 20, 'x')}}, {"-m0"});
    ASSERT_EQ(inst.made.exit_code, 0) << inst.made.err;
    LiveRun run(inst, {});
    run.type("k");
    const std::string out = inst.dir / "out/BIG.BIN";
    testing_support::wait_until([&] { return file_exists(out); });
    EXPECT_TRUE(file_exists(out));
    run.wait_until_waiting();  // in OnKey's DELAY
    EXPECT_TRUE(testing_support::send_signal(run.child, SIGTERM));
    EXPECT_EQ(run.finish(), 128 + SIGTERM);
    EXPECT_FALSE(file_exists(out));
    EXPECT_TRUE(inst.dump().valid);
}

} // namespace
