// zok_add_test.cpp - `zok a` on inputs larger than one segment: the archive
// is the same whatever the number of packing threads, every entry comes back
// whole, and entries the format's readers could not take are refused.
//
// The tree mixes an entry of several segments that packs well, an
// incompressible one of several segments (stored, read a second time), and
// many small entries that share segments.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/zok_fixture.h"
#include "tests/support/process.h"
#include "tests/support/streams.h"
#include "tests/support/wait.h"

using namespace sfx_test;
using namespace zok_test;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

std::vector<std::pair<std::string, std::string>> sample_files() {
    std::vector<std::pair<std::string, std::string>> files = {
        {"in/TEXT", texty(2'400'000, 41)},
        {"in/RANDOM", random_bytes(1'300'000, 42)},
        {"in/EMPTY", ""},
    };
    for (int i = 0; i < 30; ++i)
        files.push_back({"in/small/S" + std::to_string(i), texty(size_t(40 + 397 * i), 50 + i)});
    return files;
}

void write_tree(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files) {
    testing_support::make_dirs(dir + "/in/small");
    for (const auto& [name, data] : files) write_file(dir + "/" + name, data);
}

TEST(ZokAdd, ArchiveIsTheSameForEveryThreadCountAndUnpacksWhole) {
    TempDir dir;
    auto files = sample_files();
    write_tree(dir.path, files);
    write_file(dir / "pw", "secret\n");
    // Volumes of 700,000 bytes behind the first one, which holds the stub too.
    const std::string volume_size = std::to_string(read_file(ZOKSFX_PATH).size() + 700000);
    const std::vector<std::vector<std::string>> option_sets = {
        {"-m1"}, {"-m3"}, {"-m4"}, {"-m5", "-v", volume_size}, {"-m3", "-s"}, {"-m2", "-mm"},
        {"-m3", "-s", "--password-file", "pw"},
    };
    for (const auto& options : option_sets) {
        std::string label;
        for (const std::string& o : options) label += o + " ";
        std::string first;
        for (const char* threads : {"1", "2", "7"}) {
            std::vector<std::string> args{"a", "-j", threads};
            args.insert(args.end(), options.begin(), options.end());
            args.insert(args.end(), {"-sfx", "a.exe", "in"});
            RunResult r = run_zok(args, dir.path);
            ASSERT_EQ(r.exit_code, 0) << label << r.err;
            // Every file of a volume set, one after another.
            std::string bytes;
            for (const std::string& name : listing(dir.path))
                if (name.rfind("a.", 0) == 0) bytes += name + ":" + read_file(dir / name);
            if (first.empty()) first = bytes;
            EXPECT_TRUE(bytes == first) << label << "differs with -j " << threads;
            auto remove_set = [&] {
                for (const std::string& name : listing(dir.path))
                    if (name.rfind("a.", 0) == 0) std::remove((dir / name).c_str());
            };
            if (std::string(threads) != "2") {
                remove_set();
                continue;
            }
            // Extracted by the stub, every byte as it was.
            testing_support::make_dirs(dir / "out");
            testing_support::set_file_mode(dir / "a.exe", 0755);
            RunResult x = run_sfx(dir / "a.exe", {}, dir / "out", "secret\ry");
            EXPECT_EQ(x.exit_code, 0) << label << x.out;
            for (const auto& [name, data] : files)
                EXPECT_TRUE(read_file(dir / ("out/" + name)) == data) << label << name;
            std::filesystem::remove_all(dir / "out");
            remove_set();
        }
    }
}

// A sparse file: its size without its blocks.
void make_sparse(const std::string& path, uintmax_t size) {
    write_file(path, "");
    std::error_code ec;
    std::filesystem::resize_file(path, size, ec);
    ASSERT_FALSE(ec) << path << ": " << ec.message();
}

TEST(ZokAdd, EntriesOf2GiBOrMoreAreRefused) {
    TempDir dir;
    testing_support::make_dirs(dir / "in");
    write_file(dir / "in/small", "x");
    make_sparse(dir / "in/big", uintmax_t(1) << 31);
    for (const std::vector<std::string>& extra : {std::vector<std::string>{},
                                                   std::vector<std::string>{"-v", "100m"},
                                                   std::vector<std::string>{"-m0"}}) {
        std::vector<std::string> args{"a"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"a.zok", "in"});
        RunResult r = run_zok(args, dir.path);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "zok: in/big: 2147483648 bytes, too large for an entry (at most "
                         "2147483647)\n");
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"in", "in/big", "in/small"}));
    }
}

// The file is looked at, then zok waits for its password (a FIFO): the file
// grows past the limit in between and is found out while it is read.
TEST(ZokAdd, FileGrowingPast2GiBWhileReadIsRefused) {
    TempDir dir;
    testing_support::make_dirs(dir / "in");
    make_sparse(dir / "in/big", (uintmax_t(1) << 31) - 100);
    ASSERT_TRUE(testing_support::make_fifo(dir / "pw"));
    RunResult r;
    std::thread zok([&] { r = run_zok({"a", "-m0", "--password-file", "pw", "a.zok", "in"}, dir.path); });
    int fd = testing_support::open_fifo_for_writing(dir / "pw"); // once zok opened the FIFO
    if (fd < 0) zok.join();
    ASSERT_GE(fd, 0);
    {
        std::ofstream big(dir / "in/big", std::ios::binary | std::ios::app);
        big << std::string(200, 'g');
        big.close();
        EXPECT_TRUE(big.good());
    }
    EXPECT_TRUE(testing_support::write_all(fd, "secret\n"));
    testing_support::close_end(fd);
    zok.join();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "zok: in/big grew to 2 GiB or more while it was read; an entry holds less\n");
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"in", "in/big", "pw"}));
}

// A field of /proc/PID/status ("Threads", "State", "Cpus_allowed_list");
// empty when the process is gone.
std::string status_field(int pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0) {
            const size_t value = line.find_first_not_of(" \t", field.size() + 1);
            return value == std::string::npos ? "" : line.substr(value);
        }
    return "";
}

// Kept to one processor (taskset), zok packs on one thread: the default
// counts the processors the process may use, not those of the machine.
TEST(ZokAdd, DefaultThreadsAreTheProcessorsThisProcessMayUse) {
    const std::string allowed = status_field(testing_support::process_id(), "Cpus_allowed_list");
    if (allowed.find_first_of(",-") == std::string::npos)
        GTEST_SKIP() << "this process may use one processor only: " << allowed;
    const std::string first = allowed.substr(0, allowed.find_first_of(",-"));
    std::string taskset;
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (testing_support::file_exists(std::string(folder) + "/taskset")) {
            taskset = std::string(folder) + "/taskset";
            break;
        }
    if (taskset.empty()) {
        if (std::getenv("CI")) FAIL() << "taskset is missing (util-linux)";
        GTEST_SKIP() << "taskset is missing (util-linux)";
    }
    TempDir dir;
    testing_support::make_dirs(dir / "in");
    for (int i = 0; i < 4; ++i) write_file(dir / ("in/T" + std::to_string(i)), texty(4'000'000, 70 + i));
    testing_support::Child child;
    testing_support::ChildOptions options;
    options.cwd = dir.path;
    ASSERT_TRUE(testing_support::start_program(
        child, {taskset, "-c", first, ZOK_PATH, "a", "a.zok", "in"}, options));
    int most = 0;
    testing_support::wait_until([&] {
        const std::string threads = status_field(child.pid, "Threads");
        if (!threads.empty()) most = std::max(most, std::stoi(threads));
        const std::string state = status_field(child.pid, "State");
        return state.empty() || state[0] == 'Z';
    });
    testing_support::ChildEnd end = testing_support::wait_for_end(child);
    ASSERT_TRUE(testing_support::exited_with(end, 0)) << end;
    EXPECT_EQ(most, 1);
    EXPECT_TRUE(testing_support::file_exists(dir / "a.zok"));
}

size_t temporary_files(const std::string& dir) {
    size_t n = 0;
    for (const std::string& name : listing(dir)) n += name.find(".tmp") != std::string::npos;
    return n;
}

// The files without a name in dir that process pid holds open: the system
// shows them as "DIR/#INODE (deleted)".
size_t unnamed_files(int pid, const std::string& dir) {
    const std::string deleted = " (deleted)";
    const std::filesystem::path folder = std::filesystem::canonical(dir);
    size_t n = 0;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(fd.path(), unreadable).string();
        if (unreadable || target.size() <= deleted.size() ||
            target.compare(target.size() - deleted.size(), deleted.size(), deleted) != 0)
            continue;
        n += std::filesystem::path(target.substr(0, target.size() - deleted.size())).parent_path() == folder;
    }
    return n;
}

// Killed while it packs, zok leaves nothing behind: neither the archive
// being written nor the volumes of a set finished so far, whatever the
// signal, kill -9 included. They are files without a name until the run
// has done.
TEST(ZokAdd, KilledRunLeavesNoTemporaryFiles) {
    TempDir dir;
    testing_support::make_dirs(dir / "in");
    write_file(dir / "in/first", random_bytes(150'000, 61)); // fills several small volumes
    write_file(dir / "in/slow", texty(8'000'000, 62));       // seconds at -m5 on one thread
    const std::vector<std::string> inputs = listing(dir.path);
    struct Case {
        int sig;
        bool volumes;
        size_t files; // being written before the signal
    } cases[] = {{SIGINT, false, 1}, {SIGTERM, true, 4}, {SIGHUP, true, 4},
                 {SIGKILL, false, 1}, {SIGKILL, true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sig) + (c.volumes ? " volumes" : ""));
        std::vector<std::string> argv{ZOK_PATH, "a", "-m5", "-j", "1"};
        if (c.volumes) argv.insert(argv.end(), {"-v", "30k"});
        argv.insert(argv.end(), {"a.zok", "in"});
        testing_support::Child child;
        testing_support::ChildOptions options;
        options.cwd = dir.path;
        ASSERT_TRUE(testing_support::start_program(child, argv, options));
        auto written = [&] { return unnamed_files(child.pid, dir.path) + temporary_files(dir.path); };
        testing_support::wait_until([&] { return written() >= c.files; }, std::chrono::seconds(60));
        EXPECT_GE(written(), c.files);
        // The signal comes while zok packs, past the volume it was starting
        // when the last of them showed: a little more of its own processor
        // time, which a busy machine delays but cannot skip.
        testing_support::wait_for_processor_time(child.pid, std::chrono::milliseconds(50));
        EXPECT_TRUE(testing_support::send_signal(child, c.sig));
        testing_support::ChildEnd end = testing_support::wait_for_end(child);
        ASSERT_TRUE(end.ended);
        EXPECT_TRUE(testing_support::killed_by(end, c.sig)) << end;
        EXPECT_EQ(listing(dir.path), inputs);
    }
}

} // namespace
