// inst_fixture.h - builds installers with `zok a -inst` and runs them
// headless the way an automated run does: keys on standard input, the final
// screen read back from ZOK_SCREEN_DUMP.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace inst_test {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

// Key bytes: a 0 byte and the scan code make an extended key.
inline std::string ext(int scan) { return std::string(1, '\0') + char(scan); }
inline const std::string up = ext(72), down = ext(80), enter = "\r", esc = "\x1b";
inline std::string click(int x, int y, int button = 0) {
    std::string at = std::to_string(button) + ";" + std::to_string(x) + ";" + std::to_string(y);
    return "\x1b[<" + at + "M\x1b[<" + at + "m";
}

// Bytes that do not pack (xorshift).
inline std::string noise(size_t size) {
    std::string d(size, 0);
    uint32_t x = 2463534242u;
    for (char& c : d) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x >> 24);
    }
    return d;
}

// The final screen as screen_write_dump writes it.
struct ScreenDump {
    std::vector<std::string> text;  // 25 rows of UTF-8
    std::vector<std::string> foreground, background;
    std::string cursor;
    bool valid = false;
    // Row y (1-based), as UTF-8.
    const std::string& row(int y) const { return text.at(size_t(y - 1)); }
    // The attribute digits of row y, columns x1..x2 (1-based).
    std::string colours(int y, int x1, int x2) const {
        std::string out;
        for (int x = x1; x <= x2; ++x)
            out += std::string(1, foreground.at(size_t(y - 1)).at(size_t(x - 1))) +
                   background.at(size_t(y - 1)).at(size_t(x - 1)) + " ";
        return out;
    }
};

inline ScreenDump read_dump(const std::string& path) {
    ScreenDump d;
    if (!testing_support::file_exists(path)) return d;
    std::string all = testing_support::read_file(path);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < all.size()) {
        size_t nl = all.find('\n', at);
        if (nl == std::string::npos) nl = all.size();
        lines.push_back(all.substr(at, nl - at));
        at = nl + 1;
    }
    if (lines.size() != 79 || lines[0] != "text" || lines[26] != "foreground" ||
        lines[52] != "background")
        return d;
    d.text.assign(lines.begin() + 1, lines.begin() + 26);
    d.foreground.assign(lines.begin() + 27, lines.begin() + 52);
    d.background.assign(lines.begin() + 53, lines.begin() + 78);
    d.cursor = lines[78];
    d.valid = true;
    return d;
}

struct Installer {
    TempDir dir;
    std::string path = dir / "setup.exe";
    RunResult made;

    // Files (name, contents; a name may hold directories) to install and
    // the script; extra options for zok a (-m0, -s, ...); the files'
    // modification time when not 0; the paths given to zok (default: the
    // files' names).
    Installer(const std::string& script, const std::vector<std::pair<std::string, std::string>>& files,
              const std::vector<std::string>& options = {}, time_t file_time = 0,
              const std::vector<std::string>& paths = {}) {
        testing_support::make_dirs(dir / "in");
        std::vector<std::string> argv{ZOK_PATH, "a", "-inst"};
        argv.insert(argv.end(), options.begin(), options.end());
        if (!script.empty()) {
            testing_support::write_file(dir / "script.txt", script);
            argv.push_back("-z");
            argv.push_back(dir / "script.txt");
        }
        argv.push_back(path);
        for (const auto& [name, data] : files) {
            std::string at = dir / ("in/" + name);
            size_t slash = at.rfind('/');
            testing_support::make_dirs(at.substr(0, slash));
            testing_support::write_file(at, data);
            if (file_time != 0) set_time(at, file_time);
            if (paths.empty()) argv.push_back(name);
        }
        argv.insert(argv.end(), paths.begin(), paths.end());
        if (files.empty()) {
            testing_support::write_file(dir / "in/EMPTY.TXT", "");
            argv.push_back("EMPTY.TXT");
        }
        RunOptions o;
        o.cwd = dir / "in";
        made = testing_support::run_program(argv, o);
    }

    // Runs it headless with keys on standard input; the dump goes to
    // dir/dump.txt.
    RunResult run(const std::string& keys, const std::vector<std::string>& env = {},
                  int timeout_seconds = 20) {
        RunOptions o;
        o.cwd = dir.path;
        o.input = keys;
        // A home of its own, so "~\" in a script never reaches the real one.
        o.env = {"HOME=" + dir / "home"};
        o.env.insert(o.env.end(), env.begin(), env.end());
        o.env.push_back("ZOK_SCREEN_DUMP=" + dir / "dump.txt");
        o.timeout_seconds = timeout_seconds;
        testing_support::write_file(dir / "dump.txt", "");
        return testing_support::run_program({path}, o);
    }
    ScreenDump dump() const { return read_dump(dir / "dump.txt"); }

    static void set_time(const std::string& path, time_t when) {
        testing_support::set_file_time(path, when);
    }
};

// An installer of one large stored entry, BIG.BIN, that goes on over
// `volumes` volumes (setup.exe, then setup.Z00, setup.Z01, ...): the first
// holds the stub and about 60,000 bytes of the entry, each later one a
// whole volume's worth, the last about half of one.
struct VolumeSet : Installer {
    std::string data;
    VolumeSet(const std::string& script, int volumes)
        : Installer(script, {{"BIG.BIN", big(volumes)}},
                    {"-m0", "-v", std::to_string(volume_size())}),
          data(big(volumes)) {}
    static size_t volume_size() { return testing_support::read_file(ZOKINST_PATH).size() + 60000; }
    static std::string big(int volumes) {
        return noise(60000 + volume_size() * size_t(volumes - 2) + volume_size() / 2);
    }
    // The name of volume n (from 1).
    std::string volume(int n) const {
        if (n == 1) return path;
        std::string number = std::to_string(n - 2);
        return dir / ("setup.Z" + std::string(number.size() < 2 ? 2 - number.size() : 0, '0') + number);
    }
};

} // namespace inst_test
