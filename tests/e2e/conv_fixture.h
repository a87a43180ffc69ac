// conv_fixture.h - a sandbox for running the real zokconv with the real
// archivers of the system.
//
// Each test gets its own copy of the program, a configuration folder of
// its own (XDG_CONFIG_HOME) with ZOKCONV.CFG in it, which comes before the
// system's folders in the search, so a configuration installed on the
// machine (/etc/zok) never takes its place; the system's list
// (XDG_CONFIG_DIRS) is the test's own too. The state folder is its own as
// well (XDG_STATE_HOME), where the log of such a configuration goes. PATH
// is set to the folder of the built zok and the system folders, where
// unzip, arj, arc and 7z live.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace conv_test {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::write_file;

inline std::string zok_directory() { return fs::path(ZOK_PATH).parent_path().string(); }

// Files and directories below root: relative path -> content ("/" marks a
// directory).
inline std::map<std::string, std::string> tree(const std::string& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        std::string rel = fs::relative(it->path(), root).string();
        if (it->is_symlink()) out[rel] = "->" + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) out[rel] = "/";
        else out[rel] = read_file(it->path().string());
    }
    return out;
}

// The files only (archivers differ in whether they store directories).
inline std::map<std::string, std::string> files_of(const std::string& root) {
    std::map<std::string, std::string> out;
    for (auto& [k, v] : tree(root))
        if (v != "/") out[k] = v;
    return out;
}

inline int64_t mtime_of(const std::string& path) { return testing_support::file_time(path); }

inline void set_mtime(const std::string& path, int64_t seconds) {
    testing_support::set_file_time(path, seconds);
}

// Nothing of a conversion's temporary work is left below dir: every name
// zokconv makes for that work ($TMP$ folders, $CMT$ comment files) begins
// with "$".
inline void expect_no_leftovers(const std::string& dir) {
    for (auto& entry : fs::recursive_directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().rfind('$', 0), 0u) << entry.path();
}

class ConvFixture : public ::testing::Test {
protected:
    testing_support::TempDir root;
    std::string bin, work, run_dir, log_path;
    std::string config_path;  // the user's configuration
    struct SavedVariable {
        const char* name;
        std::string value;
        bool was_set;
    };
    std::vector<SavedVariable> saved_variables;

    // Sets an environment variable for this test only.
    void set_for_test(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_variables.push_back({name, old ? old : "", old != nullptr});
        testing_support::set_env(name, value);
    }

    void SetUp() override {
        bin = root / "bin";
        work = root / "work";
        run_dir = root / "run";
        fs::create_directories(bin);
        fs::create_directories(work);
        fs::create_directories(run_dir);
        fs::copy_file(ZOKCONV_PATH, bin + "/zokconv");
        fs::permissions(bin + "/zokconv", fs::perms::owner_all);
        set_for_test("PATH", zok_directory() + ":" + root.path + "/tools:/usr/bin:/bin");
        set_for_test("XDG_CONFIG_HOME", root.path + "/xdg");
        set_for_test("XDG_CONFIG_DIRS", root.path + "/system");
        config_path = root.path + "/xdg/zok/ZOKCONV.CFG";
        fs::create_directories(root.path + "/xdg/zok");
        set_for_test("XDG_STATE_HOME", root.path + "/state");
        log_path = root.path + "/state/zok/zokconv.LOG";
        for (const char* tool : {"zip", "unzip", "arj", "arc", "7z"})
            ASSERT_TRUE(fs::exists(std::string("/usr/bin/") + tool))
                << tool << " is missing; scripts/setup.sh installs it";
    }
    void TearDown() override {
        for (auto v = saved_variables.rbegin(); v != saved_variables.rend(); ++v) {
            if (v->was_set) testing_support::set_env(v->name, v->value);
            else testing_support::unset_env(v->name);
        }
    }

    void use_example_config() {
        fs::copy_file(std::string(ZOK_EXAMPLES_DIR) + "/ZOKCONV.CFG", config_path,
                      fs::copy_options::overwrite_existing);
    }
    void use_config(const std::string& text) { write_file(config_path, text); }

    // A small executable script in root/tools, which is on PATH.
    void add_tool(const std::string& name, const std::string& script) {
        fs::create_directories(root / "tools");
        write_file(root / "tools/" + name, "#!/bin/sh\n" + script + "\n");
        fs::permissions(root / "tools/" + name, fs::perms::owner_all);
    }

    RunResult run_tool(const std::vector<std::string>& argv, const std::string& cwd) {
        testing_support::RunOptions options;
        options.cwd = cwd;
        options.timeout_seconds = 60;
        return testing_support::run_program(argv, options);
    }
    RunResult conv(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        std::vector<std::string> argv{bin + "/zokconv"};
        argv.insert(argv.end(), args.begin(), args.end());
        testing_support::RunOptions options;
        options.cwd = run_dir;
        options.env = env;
        options.timeout_seconds = 120;
        return testing_support::run_program(argv, options);
    }
    // The log of a run with the user's configuration.
    std::string log() {
        return testing_support::file_exists(log_path) ? read_file(log_path) : std::string();
    }

    // Builds an archive of format ("zip", "arj", "arc", "7z") at archive from
    // the files below source.
    void make_archive(const std::string& format, const std::string& archive,
                      const std::string& source, const std::string& comment = "") {
        RunResult r;
        if (format == "zip") {
            r = run_tool({"/usr/bin/zip", "-q", "-r", archive, "."}, source);
            if (r.exit_code == 0 && !comment.empty()) {
                testing_support::RunOptions o;
                o.cwd = source;
                o.input = comment;
                r = testing_support::run_program({"/usr/bin/zip", "-q", "-z", archive}, o);
            }
        } else if (format == "arj") {
            std::vector<std::string> argv{"/usr/bin/arj", "a", "-r", "-y"};
            if (!comment.empty()) {
                write_file(root / "arj-comment.txt", comment);
                argv.push_back("-z" + root.path + "/arj-comment.txt");
            }
            argv.push_back(archive);
            r = run_tool(argv, source);
        } else if (format == "arc") {
            std::vector<std::string> argv{"/usr/bin/arc", "a", archive};
            for (auto& [name, content] : files_of(source)) argv.push_back(name);
            r = run_tool(argv, source);
        } else {
            r = run_tool({"/usr/bin/7z", "a", "-bd", archive, "."}, source);
        }
        ASSERT_EQ(r.exit_code, 0) << format << ": " << r.out << r.err;
        ASSERT_TRUE(fs::exists(archive)) << archive;
    }

    // The contents of a ZOK archive, extracted by zok x into a fresh folder.
    std::map<std::string, std::string> zok_contents(const std::string& archive) {
        std::string into = root / ("x" + std::to_string(++extractions));
        RunResult r = run_tool({ZOK_PATH, "x", archive, into}, root.path);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        return files_of(into);
    }
    std::string zok_comment(const std::string& archive) {
        std::string file = root / ("c" + std::to_string(++extractions));
        RunResult r = run_tool({ZOK_PATH, "cw", archive, file}, root.path);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return testing_support::file_exists(file) ? read_file(file) : "<none>";
    }
    int extractions = 0;
};

} // namespace conv_test
