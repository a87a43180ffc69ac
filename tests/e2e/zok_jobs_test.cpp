// zok_jobs_test.cpp - zok t and x on several threads (-j) do what one
// thread does: the same lines on standard output and error, the same exit
// code, the same files with the same bytes, times and modes, on archives
// that take every way a run can go: many files and folders, read-only
// entries, a failing CRC in the middle, unsafe names, names that meet,
// files that exist (-n, -o, no one to ask, the question), a broken header,
// a write that fails, solid archives and volume sets; and a signal ends
// such a run with nothing half-written.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "tests/e2e/sfx_fixture.h"
#include "tests/e2e/zok_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"
#include "tests/support/wait.h"

using namespace zok_test;
using sfx_test::dir_entry;
using sfx_test::file_entry;
using testing_support::file_exists;
using testing_support::make_dirs;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// The time every folder of the inputs has: a folder with another time was
// not made from an entry (it was there, or was made on the way to one) and
// has the time of the last change in it, which says nothing.
constexpr int64_t folder_time = 1400000000;

void date_folders(const std::string& root) {
    testing_support::set_file_time(root, folder_time);
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_directory()) testing_support::set_file_time(e.path().string(), folder_time);
}

// Everything below dir, one line a name in sorted order: its kind, its
// permission bits, its time and, for a file, its size and CRC.
std::string tree_of(const std::string& dir) {
    if (!std::filesystem::exists(dir)) return "(no folder)";
    std::vector<std::string> lines;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string path = e.path().string();
        const auto status = e.symlink_status();
        const bool folder = std::filesystem::is_directory(status);
        const int64_t time = testing_support::file_time(path);
        std::ostringstream line;
        line << e.path().lexically_relative(dir).string() << ' '
             << (folder ? 'd' : std::filesystem::is_regular_file(status) ? 'f' : '?') << ' ' << std::oct
             << testing_support::file_mode(path) << std::dec << ' '
             << (folder && time != folder_time ? std::string("-") : std::to_string(time));
        if (std::filesystem::is_regular_file(status)) {
            const std::string bytes = read_file(path);
            line << ' ' << bytes.size() << ' ' << std::hex << zok::crc32_update(0xFFFFFFFFu, bytes.data(), bytes.size());
        }
        lines.push_back(line.str());
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// Where two texts of lines part: the first line that differs in each.
std::string first_difference(const std::string& a, const std::string& b) {
    std::istringstream one(a), other(b);
    std::string x, y;
    for (int line = 1;; ++line) {
        const bool more_x = bool(std::getline(one, x)), more_y = bool(std::getline(other, y));
        if (!more_x && !more_y) return "the same";
        if (!more_x || !more_y || x != y)
            return "line " + std::to_string(line) + ": \"" + (more_x ? x : "(end)") + "\" against \"" +
                   (more_y ? y : "(end)") + "\"";
    }
}

// Files of 0 to 3,000 bytes, text that packs and bytes that do not, in
// folders of their own; each with a time of its own.
void make_files(const std::string& root, const std::string& folder, int count, unsigned seed) {
    make_dirs(root + "/" + folder);
    for (int i = 0; i < count; ++i) {
        const size_t size = size_t((seed * 7919u + unsigned(i) * 2654435761u) % 3001u);
        const std::string path = root + "/" + folder + "/f" + std::to_string(i) + ".dat";
        const unsigned own = seed * 10000 + unsigned(i);
        write_file(path, i % 3 == 0 ? random_bytes(size, own) : texty(size, own));
        testing_support::set_file_time(path, 1500000000 + int64_t(seed) * 100000 + i * 2);
    }
}

RunResult zok_in(const std::string& cwd, const std::vector<std::string>& args,
                 unsigned long long file_size_limit = 0) {
    testing_support::RunOptions options;
    options.cwd = cwd;
    options.file_size_limit = file_size_limit;
    return run_zok(args, options);
}

// The archives of the tests below, made once.
struct Archives {
    TempDir dir;
    std::string many, lots, stored_crc, hostile, meeting, broken, big, solid, volumes, sealed;

    Archives() {
        const std::string in = dir / "in";
        make_files(in, "a", 150, 1);
        make_files(in, "b/deep", 150, 2);
        make_files(in, "c", 150, 3);
        make_dirs(in + "/empty");
        make_dirs(in + "/private");
        write_file(in + "/private/key", "secret");
        write_file(in + "/readme.txt", "read me, do not change me");
        testing_support::set_file_mode(in + "/readme.txt", 0444);
        testing_support::set_file_mode(in + "/private", 0700);
        date_folders(in);
        many = make({"a", "-q", "many.zok", "in"});
        const std::string more = dir / "more";
        for (int i = 0; i < 5; ++i) make_files(more + "/in", "m" + std::to_string(i), 500, unsigned(10 + i));
        RunResult made_lots = zok_in(more, {"a", "-q", "-m1", dir / "lots.zok", "in"});
        EXPECT_EQ(made_lots.exit_code, 0) << made_lots.err;
        lots = dir / "lots.zok";
        solid = make({"a", "-q", "-s", "solid.zok", "in"});
        sealed = make({"a", "-q", "--password-file", "pw", "sealed.zok", "in/a"}, "pw", "open sesame\n");
        volumes = make({"a", "-q", "-m0", "-v", "300k", "set.zok", "in"});

        // Stored, with one file's data spoilt in the middle of the archive:
        // its CRC fails, the headers stay whole.
        stored_crc = make({"a", "-q", "-m0", "crc.zok", "in"});
        std::string image = read_file(stored_crc);
        const std::string victim = read_file(in + "/b/deep/f7.dat");
        const size_t at = image.find(victim);
        EXPECT_NE(at, std::string::npos);
        image[at + victim.size() / 2] ^= 0x20;
        write_file(stored_crc, image);

        // The header of an entry in the middle spoilt: the walk ends there.
        broken = dir / "broken.zok";
        image = read_file(many);
        std::vector<StoredEntry> entries = entries_of(image, 0);
        EXPECT_GT(entries.size(), 300u);
        image[entries[300].block_start + 34] ^= 0x01;  // a byte of the name
        write_file(broken, image);

        // 120 small files, one of 200,000 bytes, then folders that come after
        // it: a limit on the file size makes the big one's write fail.
        const std::string tail = dir / "tail";
        make_files(tail, "first", 120, 4);
        write_file(tail + "/first/zz-big.bin", random_bytes(200000, 5));
        make_files(tail, "then/more", 120, 6);
        make_files(tail, "then/most", 120, 7);
        date_folders(tail);
        big = dir / "big.zok";
        RunResult made = zok_in(tail, {"a", "-q", "-m0", big, "first", "then"});
        EXPECT_EQ(made.exit_code, 0) << made.err;

        // Names no file may have, between files that are fine.
        hostile = dir / "hostile.zok";
        sfx_test::EntryList list;
        for (int i = 0; i < 40; ++i) list.push_back({file_entry("OK\\F" + std::to_string(i)), texty(500, unsigned(i))});
        list.insert(list.begin() + 10, {file_entry("..\\EVIL.TXT"), "out of here"});
        list.insert(list.begin() + 20, {file_entry("OK\\BAD\x01NAME"), "control"});
        list.insert(list.begin() + 30, {file_entry("\\ROOT.TXT"), "absolute"});
        sfx_test::make_sfx(hostile, {}, list, "");

        // Names that meet: one file twice, a file whose name later is a
        // folder on the way, a folder entry behind a file inside it.
        meeting = dir / "meeting.zok";
        sfx_test::EntryList meet;
        for (int i = 0; i < 30; ++i) meet.push_back({file_entry("M\\F" + std::to_string(i)), texty(300, unsigned(i))});
        meet.push_back({file_entry("D\\TWICE.TXT"), "first"});
        meet.push_back({file_entry("F"), "a file"});
        meet.push_back({file_entry("E\\INSIDE.TXT"), "inside"});
        for (int i = 30; i < 60; ++i) meet.push_back({file_entry("M\\F" + std::to_string(i)), texty(300, unsigned(i))});
        meet.push_back({file_entry("D\\TWICE.TXT"), "second"});
        meet.push_back({file_entry("F\\G.TXT"), "below a file"});
        meet.push_back({dir_entry("E"), ""});
        meet.push_back({file_entry("d\\twice.txt"), "other case"});
        sfx_test::make_sfx(meeting, {}, meet, "");
    }

    std::string make(const std::vector<std::string>& args, const std::string& secret_file = "",
                     const std::string& secret = "") {
        if (!secret_file.empty()) write_file(dir / secret_file, secret);
        RunResult made = zok_in(dir.path, args);
        EXPECT_EQ(made.exit_code, 0) << made.err;
        for (const std::string& a : args)
            if (a.size() > 4 && a.compare(a.size() - 4, 4, ".zok") == 0) return dir / a;
        return "";
    }
};

// Made at the first use; its folder goes when the test program ends.
Archives& archives() {
    static Archives made;
    return made;
}

// What a run left: its outputs, its exit code and the destination.
struct Outcome {
    RunResult result;
    std::string tree;
};

// Runs zok with the arguments (the word "-j" is followed by threads) in a
// fresh folder of its own, after prepare has filled its folder "out".
Outcome run_with(const std::string& name, int threads, const std::vector<std::string>& args,
                 const std::function<void(const std::string&)>& prepare,
                 unsigned long long file_size_limit = 0) {
    const std::string work = archives().dir / ("run-" + name + "-" + std::to_string(threads));
    std::filesystem::remove_all(work);
    make_dirs(work + "/out");
    if (prepare) prepare(work + "/out");
    std::vector<std::string> full{args[0], "-j", std::to_string(threads)};
    full.insert(full.end(), args.begin() + 1, args.end());
    Outcome o;
    o.result = zok_in(work, full, file_size_limit);
    o.tree = tree_of(work + "/out");
    return o;
}

// Old files where the archive has some: written before the run.
void old_files(const std::string& out) {
    make_dirs(out + "/in/a");
    make_dirs(out + "/in/c");
    write_file(out + "/in/a/f3.dat", "old three");
    write_file(out + "/in/a/f90.dat", "old ninety");
    write_file(out + "/in/c/f149.dat", "old last");
    for (const char* name : {"a/f3.dat", "a/f90.dat", "c/f149.dat"})
        testing_support::set_file_time(out + "/in/" + name, 1000000000);
}

} // namespace

TEST(ZokJobs, ManyThreadsTellAndWriteWhatOneThreadDoes) {
    Archives& a = archives();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<void(const std::string&)> prepare;
        int exit_code;
        std::string told;  // on standard output or error, so the case does what it says
        unsigned long long file_size_limit = 0;
    };
    const Case cases[] = {
        {"x, many files and folders", {"x", a.many, "out"}, nullptr, 0, "in/readme.txt"},
        {"x -q", {"x", "-q", a.many, "out"}, nullptr, 0, ""},
        {"x, some of them", {"x", a.many, "out", "in/b", "*7.dat"}, nullptr, 0, "in/c/f147.dat"},
        {"t", {"t", a.many}, nullptr, 0, "entries OK"},
        {"x, a CRC fails in the middle", {"x", a.stored_crc, "out"}, nullptr, 1, "in/b/deep/f7.dat"},
        {"t, a CRC fails in the middle", {"t", a.stored_crc}, nullptr, 1, "CRC FAILED"},
        {"x, unsafe names", {"x", a.hostile, "out"}, nullptr, 1, "unsafe name"},
        {"x, names that meet, no one to ask", {"x", a.meeting, "out"}, nullptr, 1, "D/TWICE.TXT: exists"},
        {"x -o, names that meet", {"x", "-o", a.meeting, "out"}, nullptr, 1, "F/G.TXT"},
        {"x -n over old files", {"x", "-n", a.many, "out"}, old_files, 0, "kept"},
        {"x -o over old files", {"x", "-o", a.many, "out"}, old_files, 0, "entries OK"},
        {"x over old files, no one to ask", {"x", a.many, "out"}, old_files, 1, "not overwritten"},
        {"x, a broken header", {"x", a.broken, "out"}, nullptr, 1, "broken archive"},
        {"t, a broken header", {"t", a.broken}, nullptr, 1, "broken archive"},
        {"x, a write fails", {"x", a.big, "out"}, nullptr, 1, "cannot write out/first/zz-big.bin", 100000},
        {"x -o, a write fails", {"x", "-o", a.big, "out"}, nullptr, 1, "cannot write", 100000},
        {"x, solid", {"x", a.solid, "out"}, nullptr, 0, "entries OK"},
        {"x, a volume set", {"x", a.volumes, "out"}, nullptr, 0, "entries OK"},
        {"t, a volume set", {"t", a.volumes}, nullptr, 0, "entries OK"},
        {"x, enciphered", {"x", "--password-file", a.dir / "pw", a.sealed, "out"}, nullptr, 0, "entries OK"},
        {"t, a wrong password", {"t", "--password-file", a.dir / "in/readme.txt", a.sealed}, nullptr, 1,
         "wrong password?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome one = run_with(c.what, 1, c.args, c.prepare, c.file_size_limit);
        EXPECT_EQ(one.result.exit_code, c.exit_code) << one.result.out << one.result.err;
        EXPECT_NE((one.result.out + one.result.err).find(c.told), std::string::npos)
            << one.result.out << one.result.err;
        for (int threads : {2, 5}) {
            SCOPED_TRACE(threads);
            Outcome many = run_with(c.what, threads, c.args, c.prepare, c.file_size_limit);
            EXPECT_EQ(many.result.exit_code, one.result.exit_code);
            EXPECT_EQ(many.result.out, one.result.out);
            EXPECT_EQ(many.result.err, one.result.err);
            EXPECT_TRUE(many.tree == one.tree) << first_difference(many.tree, one.tree);
        }
    }
}

// A run that ends early takes back what the threads made ahead of the
// entry that ended it: here the folders and files behind the file whose
// write fails.
TEST(ZokJobs, AFailedWriteLeavesWhatOneThreadLeaves) {
    Archives& a = archives();
    Outcome o = run_with("write fails, looked at", 4, {"x", a.big, "out"}, nullptr, 100000);
    EXPECT_EQ(o.result.exit_code, 1);
    EXPECT_NE(o.result.err.find("cannot write out/first/zz-big.bin"), std::string::npos) << o.result.err;
    EXPECT_EQ(o.tree.find("then"), std::string::npos) << o.tree;
    EXPECT_EQ(o.tree.find("zz-big"), std::string::npos) << o.tree;
    EXPECT_NE(o.tree.find("first/f119.dat"), std::string::npos) << o.tree;
}

TEST(ZokJobs, QuestionsAreAskedInArchiveOrder) {
    Archives& a = archives();
    // Typed one at a time, each when its question shows.
    struct Case {
        const char* what;
        const char* keys;
        int exit_code;
    };
    const Case cases[] = {
        {"No, Yes, No", "nyn", 0},
        {"Yes, then All", "ya", 0},
        {"No, then Quit", "nq", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string shown[2], trees[2];
        int codes[2];
        for (int run = 0; run < 2; ++run) {
            const int threads = run == 0 ? 1 : 4;
            const std::string work = a.dir / ("asked-" + std::string(c.keys) + std::to_string(threads));
            std::filesystem::remove_all(work);
            make_dirs(work + "/out");
            old_files(work + "/out");
            std::vector<std::string> argv{ZOK_PATH, "x", "-q", "-j", std::to_string(threads), a.many, "out"};
            testing_support::Terminal t;
            testing_support::TerminalOptions options;
            options.cwd = work;
            options.env = {"TERM=xterm"};
            ASSERT_TRUE(testing_support::start_program_on_terminal(t, argv, options));
            // Each key once its question shows and the key is read, so that
            // the terminal does not echo it as well.
            const std::string keys = c.keys;
            for (size_t k = 0; k < keys.size(); ++k) {
                ASSERT_TRUE(testing_support::wait_for_output(t, "Overwrite: Yes/No/All/Quit", k + 1)) << t.output;
                ASSERT_TRUE(testing_support::wait_for_raw_mode(t)) << t.output;
                testing_support::type_on_terminal(t, keys.substr(k, 1));
            }
            testing_support::ChildEnd end = testing_support::finish_terminal(t);
            shown[run] = t.output;
            codes[run] = end.signal != 0 ? 128 + end.signal : end.exit_code;
            trees[run] = tree_of(work + "/out");
        }
        EXPECT_EQ(codes[0], c.exit_code) << shown[0];
        EXPECT_NE(shown[0].find("in/a/f3.dat already exists. Overwrite: Yes/No/All/Quit "), std::string::npos)
            << shown[0];
        EXPECT_EQ(codes[1], codes[0]);
        EXPECT_EQ(shown[1], shown[0]);
        EXPECT_TRUE(trees[1] == trees[0]) << first_difference(trees[1], trees[0]);
    }
}

// While threads write, a signal that ends the program is taken between
// steps: the program ends by it, every file it leaves is whole (the new
// one or the old one, never part of one) and no temporary name is left.
TEST(ZokJobs, ASignalLeavesOnlyWholeFiles) {
    Archives& a = archives();
    for (bool over_old : {false, true}) {
        SCOPED_TRACE(over_old ? "replacing old files (-o)" : "new files");
        const std::string work = a.dir / (over_old ? "signal-old" : "signal-new");
        std::filesystem::remove_all(work);
        make_dirs(work + "/out");
        if (over_old) {
            for (int folder = 0; folder < 5; ++folder)
                for (int i = 0; i < 500; ++i) {
                    const std::string path =
                        work + "/out/in/m" + std::to_string(folder) + "/f" + std::to_string(i) + ".dat";
                    make_dirs(std::filesystem::path(path).parent_path().string());
                    write_file(path, "old");
                }
        }
        // Standard output is a pipe nobody reads: the program stops in
        // writing its lines (2,500 of them fill it), with jobs handed out
        // and done behind them.
        testing_support::Child child;
        testing_support::ChildOptions options;
        options.cwd = work;
        options.output_unread = true;
        std::vector<std::string> argv{ZOK_PATH, "x", "-j", "4"};
        if (over_old) argv.push_back("-o");
        argv.push_back(a.lots);
        argv.push_back("out");
        ASSERT_TRUE(testing_support::start_program(child, argv, options));
        // Some 1,000 lines fill the pipe: hundreds of files told (and
        // written) by then, and new files written behind them.
        EXPECT_TRUE(testing_support::wait_until([&] {
            int written = 0;
            std::error_code ec;
            for (const auto& e : std::filesystem::recursive_directory_iterator(work + "/out", ec)) {
                const uintmax_t size = std::filesystem::file_size(e.path(), ec);
                written += !ec && e.path().filename().string().compare(0, 4, ".zok") != 0 &&
                           (!over_old || size != 3);
            }
            return written >= 800;
        }));
        EXPECT_TRUE(testing_support::wait_until_sleeping(child.pid));
        EXPECT_TRUE(testing_support::send_signal(child, SIGTERM));
        testing_support::ChildEnd end = testing_support::wait_for_end(child);
        EXPECT_TRUE(testing_support::killed_by(end, SIGTERM)) << end;
        int whole = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(work + "/out")) {
            if (!e.is_regular_file()) continue;
            const std::string name = e.path().filename().string();
            EXPECT_NE(name.compare(0, 4, ".zok"), 0) << e.path();
            const std::string source = a.dir / ("more/" + e.path().lexically_relative(work + "/out").string());
            const std::string bytes = read_file(e.path().string());
            if (bytes == "old" && over_old) continue;
            EXPECT_EQ(bytes, read_file(source)) << e.path();
            ++whole;
        }
        EXPECT_GT(whole, 0);
    }
}

TEST(ZokJobs, AThreadCountOutsideOneTo256IsAWrongCommandLine) {
    Archives& a = archives();
    for (const char* command : {"t", "l", "x"}) {
        SCOPED_TRACE(command);
        for (const char* count : {"0", "257", "x", "-1", "1000"}) {
            RunResult r = zok_in(a.dir.path, {command, "-j", count, a.many, "bad-count"});
            EXPECT_EQ(r.exit_code, 2) << count;
            EXPECT_NE(r.err.find(std::string("-j ") + count + ": not a number of threads (1 to 256)"),
                      std::string::npos)
                << r.err;
        }
        RunResult missing = zok_in(a.dir.path, {command, a.many, "-j"});
        EXPECT_EQ(missing.exit_code, 2);
        EXPECT_NE(missing.err.find("option -j needs a number of threads"), std::string::npos) << missing.err;
        std::vector<std::string> args{command, "-j256", a.many};
        if (std::string(command) == "x") args.push_back("joined");
        RunResult joined = zok_in(a.dir.path, args);
        EXPECT_EQ(joined.exit_code, 0) << joined.err;
    }
    EXPECT_FALSE(file_exists(a.dir / "bad-count"));
}
