// install_test.cpp - the programs as `cmake --install` leaves them: in one
// folder of a fresh prefix, where each finds the others, and the converter
// its configuration in the prefix's etc/zok, without the build tree; no
// test build among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::write_file;

// Runs one program in cwd with a limit of 120 seconds. Callers name the program by its path, so
// the narrowed PATH doesn't matter to them, while relative names in argv are looked up from cwd.
RunResult run_in(const std::vector<std::string>& argv, const std::string& cwd) {
    testing_support::RunOptions options;
    options.cwd = cwd;
    options.timeout_seconds = 120;
    return testing_support::run_program(argv, options);
}

// Maps each regular file's path relative to root to its contents, so that two trees can be
// compared with ==. A missing, extra or changed file makes the maps differ. Modes, times and empty
// folders are not in the map and need checks of their own.
std::map<std::string, std::string> files_below(const std::string& root) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = read_file(e.path().string());
    return out;
}

// Installs into a fresh prefix; the programs then run with only the
// system's folders on PATH (nothing may come from the build tree) and a
// home of their own.
class Installed : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    std::string prefix, bin, home;
    // The caller's value of each changed variable. A string of one NUL marks a variable that was
    // not set: no real value can contain a NUL, and an empty value stays distinct from an unset
    // one.
    std::map<std::string, std::string> saved;

    void SetUp() override {
        prefix = dir / "prefix";
        bin = prefix + "/bin";
        home = dir / "home";
        fs::create_directories(home);
        RunResult r = testing_support::run_program(
            {ZOK_CMAKE_COMMAND, "--install", ZOK_BUILD_DIR, "--prefix", prefix});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        for (const char* name : {"PATH", "HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
            const char* value = std::getenv(name);
            saved[name] = value ? value : std::string("\0", 1);
        }
        testing_support::set_env("PATH", "/usr/bin:/bin");
        testing_support::set_env("HOME", home);
        testing_support::unset_env("XDG_CONFIG_HOME");
        testing_support::set_env("XDG_CONFIG_DIRS", dir / "xdg-system");
    }
    void TearDown() override {
        for (auto& [name, value] : saved) {
            if (value == std::string("\0", 1)) testing_support::unset_env(name);
            else testing_support::set_env(name, value);
        }
    }
};

// Exactly these files: the programs in one folder (with the Windows stubs
// when the build made them), the configuration in the prefix's etc/zok, the
// example installer with its script, the shell completion (zokconv's a link
// to zok's), the manual pages; no test build.
TEST_F(Installed, EachFileInItsPlaceAndNoTestBuilds) {
    std::set<std::string> there;
    for (auto& e : fs::recursive_directory_iterator(prefix))
        // Lexically: fs::relative would resolve the link.
        if (!e.is_directory()) there.insert(e.path().lexically_relative(prefix).string());
    const std::set<std::string> expected{
        "bin/zok", "bin/zoksfx", "bin/zokconv", "bin/zokinst", "etc/zok/ZOKCONV.CFG",
        "lib/zok/examples/setup.exe", "lib/zok/examples/setup.txt",
        "share/bash-completion/completions/zok", "share/bash-completion/completions/zokconv",
        "share/man/man1/zok.1", "share/man/man1/zoksfx.1", "share/man/man1/zokinst.1",
        "share/man/man1/zokconv.1"};
    std::set<std::string> with_stubs = expected;
    if (ZOK_WINDOWS_STUBS_BUILT) with_stubs.insert({"bin/zoksfx.exe", "bin/zokinst.exe"});
    EXPECT_EQ(there, with_stubs);
    const std::string examples = ZOK_EXAMPLES_DIR;
    EXPECT_EQ(read_file(prefix + "/etc/zok/ZOKCONV.CFG"), read_file(examples + "/ZOKCONV.CFG"));
    EXPECT_EQ(read_file(prefix + "/lib/zok/examples/setup.exe"),
              read_file(std::string(ZOK_BUILD_DIR) + "/examples/install/setup.exe"));
    EXPECT_EQ(fs::status(prefix + "/lib/zok/examples/setup.exe").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
    EXPECT_EQ(read_file(prefix + "/lib/zok/examples/setup.txt"), read_file(examples + "/install/setup.txt"));
    const std::string completions = prefix + "/share/bash-completion/completions/";
    EXPECT_EQ(read_file(completions + "zok"), read_file(ZOK_COMPLETION_PATH));
    EXPECT_TRUE(fs::is_symlink(completions + "zokconv"));
    EXPECT_EQ(fs::read_symlink(completions + "zokconv"), "zok");
}

TEST_F(Installed, EveryProgramHasAManualPageAndTheToolsTellTheirVersion) {
    for (const char* name : {"zok", "zoksfx", "zokinst", "zokconv"}) {
        SCOPED_TRACE(name);
        std::string page = prefix + "/share/man/man1/" + name + ".1";
        ASSERT_TRUE(fs::exists(page));
        // This holds for the whole page, so its text cannot contain an at sign for another purpose
        // either.
        EXPECT_EQ(read_file(page).find("@"), std::string::npos);  // the version is filled in
        // groff warns of every mistake in the page's markup.
        RunResult r = run_in({"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-z", page}, dir.path);
        // A warning need not change groff's exit code, so its error output must be empty as well;
        // -z keeps the formatted page from being written.
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
    }
    for (const char* name : {"zok", "zokconv"}) {
        RunResult r = run_in({bin + "/" + name, "--version"}, dir.path);
        EXPECT_EQ(r.exit_code, 0);
        // The whole output has to match: "zok 1.2.3" and a newline passes, while "zok 1.2" or a
        // second line does not.
        EXPECT_TRUE(std::regex_match(r.out, std::regex(std::string(name) + " \\d+\\.\\d+\\.\\d+\n")))
            << r.out;
    }
}

TEST_F(Installed, MakesListsAndRunsASelfExtractingArchive) {
    std::string src = dir / "src";
    fs::create_directories(src + "/docs");
    write_file(src + "/README.TXT", "read me\r\n");
    write_file(src + "/docs/guide.txt", std::string(5000, 'g'));
    write_file(src + "/docs/run.sh", "#!/bin/sh\necho hi\n");
    // The modes are set outright, because those of a newly created file depend on the umask.
    fs::permissions(src + "/docs/run.sh", fs::perms(0755));
    write_file(src + "/docs/private", "mine");
    fs::permissions(src + "/docs/private", fs::perms(0600));
    write_file(dir / "comment.txt", "Installed from a prefix\r\n");

    // Run from src, so that the names given are relative and the unpacked tree can be compared
    // with src path by path.
    RunResult r = run_in({bin + "/zok", "a", "-sfx", "-z", dir / "comment.txt", dir / "setup.exe",
                          "README.TXT", "docs"},
                         src);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run_in({bin + "/zok", "l", dir / "setup.exe"}, src);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char* name : {"README.TXT", "docs/guide.txt"})
        EXPECT_NE(r.out.find(name), std::string::npos) << name << "\n" << r.out;

    std::string out = dir / "out";
    fs::create_directories(out);
    r = run_in({dir / "setup.exe", "-t"}, out);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    r = run_in({dir / "setup.exe"}, out);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(files_below(out), files_below(src));
    // The maps compare contents only, so permissions are compared here: one executable file, one
    // private file and one with the mode it was created with.
    for (const char* name : {"docs/run.sh", "docs/private", "README.TXT"})
        EXPECT_EQ(fs::status(out + "/" + name).permissions(), fs::status(src + "/" + name).permissions())
            << name;

    // Updated from the prefix: the new file joins, the stub stays.
    write_file(src + "/docs/new.txt", "new");
    // No -sfx this time: the archive is already self-extracting and has to remain runnable after
    // the update.
    r = run_in({bin + "/zok", "a", dir / "setup.exe", "docs/new.txt"}, src);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // A new folder, since files left in out by the first run would hide any that the updated
    // archive failed to unpack.
    std::string again = dir / "again";
    fs::create_directories(again);
    r = run_in({dir / "setup.exe"}, again);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(files_below(again), files_below(src));
}

// The installed zok takes the Windows stubs from its own folder: the
// self-extractor it makes for Windows is the stub from the build, then the
// archive.
TEST_F(Installed, MakesSelfExtractorsForWindowsWithTheStubsBesideIt) {
    if (!ZOK_WINDOWS_STUBS_BUILT) GTEST_SKIP() << "no MinGW-w64: the build made no Windows stubs";
    write_file(dir / "README.TXT", "read me\r\n");
    for (const char* kind : {"-sfx", "-inst"}) {
        SCOPED_TRACE(kind);
        const std::string stub = std::string(kind) == "-sfx" ? "zoksfx.exe" : "zokinst.exe";
        const std::string made = dir / (std::string("made") + kind + ".exe");
        RunResult r = run_in({bin + "/zok", "a", kind, "--target", "windows", made, "README.TXT"},
                             dir.path);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string image = read_file(made), stub_image = read_file(bin + "/" + stub);
        EXPECT_EQ(image.compare(0, stub_image.size(), stub_image), 0);
        EXPECT_GT(image.size(), stub_image.size());
    }
}

// zok is not on PATH and the current folder holds no configuration: the
// installed zokconv finds zok beside itself and the configuration in its
// prefix's etc/zok (the prefix given only at install time), and takes
// every archive the shell's expansion of a mask hands over.
TEST_F(Installed, ConverterRunsWithArchivePathsAsTheShellExpandsThem) {
    for (const char* tool : {"/usr/bin/zip", "/usr/bin/arj"})
        ASSERT_TRUE(fs::exists(tool)) << tool << " is missing; scripts/setup.sh installs it";
    std::string src = dir / "src", files = dir / "files";
    fs::create_directories(src);
    fs::create_directories(files);
    write_file(src + "/a.txt", "some text\n");
    ASSERT_EQ(run_in({"/usr/bin/zip", "-q", files + "/one.zip", "a.txt"}, src).exit_code, 0);
    ASSERT_EQ(run_in({"/usr/bin/arj", "a", "-y", files + "/two.arj", "a.txt"}, src).exit_code, 0);
    write_file(files + "/notes.txt", "not an archive");

    // The shell turns the mask into files/notes.txt, files/one.zip and files/two.arj. The text
    // file is therefore handed over too, and must not make the run fail.
    RunResult r = run_in({"/bin/sh", "-c", "'" + bin + "/zokconv' files/*.*"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    for (const char* name : {"one", "two"}) {
        SCOPED_TRACE(name);
        std::string converted = files + "/" + name + ".ZOK";
        ASSERT_TRUE(fs::exists(converted));
        // This folder is not made beforehand; zok x has to create it.
        std::string into = dir / (std::string("x-") + name);
        EXPECT_EQ(run_in({bin + "/zok", "x", converted, into}, dir.path).exit_code, 0);
        EXPECT_EQ(files_below(into), files_below(src));
    }
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(files)) left.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(left.begin(), left.end());
    // Each archive has been replaced by its conversion, one.zip by one.ZOK, and the file that is
    // no archive is still there.
    EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "one.ZOK", "two.ZOK"}));
}

} // namespace
