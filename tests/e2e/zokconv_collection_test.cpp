// zokconv_collection_test.cpp - converting collections: several archives
// at once (-j), parts of a collection converted apart (--shard, with GNU
// parallel as the engine), the list and the report, and the limits that
// keep an archive of archives from taking the machine.
//
// What is compared is what a user sees afterwards: the files of the
// collection, the exit code, the screen, the log and the report lines.
#include "tests/e2e/conv_fixture.h"

#include <algorithm>
#include <regex>
#include <set>

namespace conv_test {
namespace {

void make_source(const std::string& dir, const std::string& tag) {
    fs::create_directories(dir + "/sub");
    write_file(dir + "/a.txt", "archive " + tag + "\n");
    write_file(dir + "/sub/b.dat", std::string(2000, 'x') + tag);
}

// The log's entries without their time stamps ("MM/DD/YY HH:MM:SS - " in
// the C locale); a line without a stamp continues the entry before it.
std::vector<std::string> log_entries(const std::string& text) {
    std::vector<std::string> entries;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        bool stamped = line.size() >= 20 && line[2] == '/' && line[5] == '/' && line[11] == ':' &&
                       line.compare(17, 3, " - ") == 0;
        if (stamped || entries.empty()) entries.push_back(stamped ? line.substr(20) : line);
        else entries.back() += "\n" + line;
        at = end + 1;
    }
    return entries;
}

// The JSON report's lines, each parsed as far as the tests need: the path
// and the outcome.
struct ReportLine {
    std::string path, outcome, reason;
};
std::string json_field(const std::string& line, const std::string& name) {
    std::string key = "\"" + name + "\":\"";
    size_t at = line.find(key);
    if (at == std::string::npos) return "<missing>";
    at += key.size();
    return line.substr(at, line.find('"', at) - at);
}
std::vector<ReportLine> report_lines(const std::string& text) {
    std::vector<ReportLine> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        EXPECT_EQ(line.front(), '{');
        EXPECT_EQ(line.back(), '}');
        for (const char* field : {"\"old_size\":", "\"new_size\":", "\"seconds\":"})
            EXPECT_NE(line.find(field), std::string::npos) << line;
        lines.push_back({json_field(line, "path"), json_field(line, "outcome"),
                         json_field(line, "reason")});
        at = end + 1;
    }
    return lines;
}

class CollectionFixture : public ConvFixture {
protected:
    // A collection in dir: ZIPs and ARJs in folders, one archive that
    // holds another, a damaged one, one whose new name is taken, and a ZIP
    // and an ARJ that would both become X.ZOK (the first in the list, the
    // ARJ, gets the name).
    void make_collection(const std::string& dir) {
        for (int i = 0; i < 8; ++i) {
            std::string src = root / ("src" + std::to_string(i));
            make_source(src, std::to_string(i));
            std::string folder = dir + (i % 2 ? "/odd" : "/even");
            fs::create_directories(folder);
            make_archive(i % 3 == 0 ? "arj" : "zip",
                         folder + "/n" + std::to_string(i) + (i % 3 == 0 ? ".arj" : ".zip"), src);
        }
        std::string inner = root / "inner", outer = root / "outer";
        make_source(inner, "inner");
        fs::create_directories(outer);
        make_archive("zip", outer + "/in.zip", inner);
        make_archive("zip", dir + "/holder.zip", outer);
        write_file(dir + "/damaged.zip", "PK\x03\x04 and nothing more");
        make_archive("zip", dir + "/taken.zip", inner);
        write_file(dir + "/taken.ZOK", "not mine");
        make_archive("zip", dir + "/X.zip", root / "src1");
        make_archive("arj", dir + "/X.arj", root / "src2");
    }
};

// -j 4 gives what one at a time gives: the same files afterwards, the
// same exit code, the same screen (each archive's part whole, in the order
// of the list), the same log entries, each tagged with its archive, and a
// report line for each archive.
TEST_F(CollectionFixture, SeveralAtOnceEndAsOneAtATime) {
    use_example_config();
    const std::string serial = root / "serial", parallel = root / "parallel";
    make_collection(serial);
    fs::copy(serial, parallel, fs::copy_options::recursive);

    RunResult one = conv({"-r", "--report", root / "serial.jsonl", serial});
    std::string serial_log = log();
    fs::remove(log_path);
    RunResult four = conv({"-j", "4", "-r", "--report", root / "parallel.jsonl", parallel});
    std::string parallel_log = log();

    EXPECT_EQ(one.exit_code, 1) << one.out; // damaged, taken and the second X
    EXPECT_EQ(four.exit_code, one.exit_code);
    // Paths below the two collections compared, and the names of
    // temporary folders, which depend on what else runs at the time.
    auto relative = [](std::string text, const std::string& from, const std::string& to) {
        for (size_t p; (p = text.find(from)) != std::string::npos;) text.replace(p, from.size(), to);
        return std::regex_replace(text, std::regex(R"(\$TMP\$_[A-Z]{2}\.[A-Z]{3})"), "$$TMP$$_");
    };
    EXPECT_EQ(relative(four.out, parallel, "@"), relative(one.out, serial, "@"));
    std::map<std::string, std::string> before = files_of(serial), after = files_of(parallel);
    EXPECT_EQ(after, before);
    EXPECT_EQ(read_file(parallel + "/X.ZOK"), read_file(serial + "/X.ZOK"));
    EXPECT_TRUE(fs::exists(parallel + "/X.zip"));
    EXPECT_FALSE(fs::exists(parallel + "/X.arj"));
    EXPECT_EQ(read_file(parallel + "/taken.ZOK"), "not mine");

    // One at a time, the log is what it always was: no tags.
    std::vector<std::string> plain = log_entries(serial_log), tagged = log_entries(parallel_log);
    ASSERT_FALSE(plain.empty());
    for (const std::string& entry : plain) EXPECT_NE(entry[0], '[') << entry;
    std::multiset<std::string> untagged;
    for (const std::string& entry : tagged) {
        ASSERT_EQ(entry[0], '[') << entry;
        size_t close = entry.find("] ");
        ASSERT_NE(close, std::string::npos);
        std::string archive = entry.substr(1, close - 1), message = entry.substr(close + 2);
        // The tag names the archive the entry is about (for a nested one,
        // the archive that holds it).
        EXPECT_EQ(archive.rfind(parallel + "/", 0), 0u) << entry;
        untagged.insert(relative(message, parallel, "@"));
    }
    std::multiset<std::string> expected;
    for (const std::string& entry : plain) expected.insert(relative(entry, serial, "@"));
    EXPECT_EQ(untagged, expected);

    std::vector<ReportLine> a = report_lines(read_file(root / "serial.jsonl")),
                            b = report_lines(read_file(root / "parallel.jsonl"));
    auto by_path = [](std::vector<ReportLine> lines, const std::string& folder) {
        std::map<std::string, std::string> out;
        for (const ReportLine& l : lines) {
            EXPECT_EQ(out.count(l.path), 0u) << l.path;
            out[l.path.substr(folder.size())] = l.outcome;
        }
        return out;
    };
    std::map<std::string, std::string> outcomes = by_path(a, serial);
    EXPECT_EQ(by_path(b, parallel), outcomes);
    EXPECT_EQ(outcomes.size(), 13u);
    EXPECT_EQ(outcomes["/damaged.zip"], "failed");
    EXPECT_EQ(outcomes["/X.arj"], "converted");
    EXPECT_EQ(outcomes["/X.zip"], "failed");
    EXPECT_EQ(outcomes["/holder.zip"], "converted");
    for (const ReportLine& l : a)
        EXPECT_EQ(l.reason.empty(), l.outcome != "failed") << l.path << ": " << l.reason;
    for (const std::string& dir : {run_dir, serial, parallel}) expect_no_leftovers(dir);
}

// With ONERROR ABORT, nothing after the failing archive is converted, as
// one at a time: the workers already on later archives are stopped.
TEST_F(CollectionFixture, AnAbortStopsTheWorkersOnLaterArchives) {
    // B, C and D are held after their extraction until they are stopped;
    // left alone they would be converted.
    add_tool("slow-unzip",
             "unzip -o -qq \"$@\" || exit 1\ncase \"$1\" in *B*|*C*|*D*) exec sleep 20;; esac");
    use_config(".ZOK\nPACK zok a -r\n.ZIP 504B0304\nEXTR slow-unzip\nMASK *\nONERROR ABORT\n");
    std::string src = root / "src";
    make_source(src, "s");
    write_file(work + "/A.zip", "PK\x03\x04 damaged");
    for (const char* name : {"B", "C", "D"}) make_archive("zip", work + "/" + name + ".zip", src);
    RunResult r = conv({"-j", "4", work});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    for (const char* name : {"A", "B", "C", "D"}) {
        EXPECT_TRUE(fs::exists(work + "/" + name + ".zip")) << name;
        EXPECT_FALSE(fs::exists(work + "/" + name + ".ZOK")) << name;
    }
    expect_no_leftovers(run_dir);
}

// Four shards started by GNU parallel in one folder convert every archive
// of the collection exactly once, and their reports together name each
// archive once. Every machine computes the same split: it depends on the
// paths relative to the argument, not on where the collection is mounted.
TEST_F(CollectionFixture, ShardsByGnuParallelConvertEachArchiveOnce) {
    ASSERT_TRUE(fs::exists("/usr/bin/parallel")) << "GNU parallel is missing; scripts/setup.sh installs it";
    const std::string extracted = root / "extracted";
    add_tool("counting-unzip", "echo \"$1\" >> '" + extracted + "'\nexec unzip -o -qq \"$@\"");
    use_config(".ZOK\nPACK zok a -r\nTEST zok t\n.ZIP 504B0304\nEXTR counting-unzip\nMASK *\n");
    const std::string collection = root / "collection";
    for (int i = 0; i < 24; ++i) {
        std::string src = root / ("src" + std::to_string(i));
        fs::create_directories(src);
        write_file(src + "/f.txt", "file " + std::to_string(i) + "\n");
        std::string folder = collection + "/shelf" + std::to_string(i % 5);
        fs::create_directories(folder);
        make_archive("zip", folder + "/a" + std::to_string(i) + ".zip", src);
    }
    const std::string moved = root / "mounted/elsewhere";
    fs::create_directories(moved);
    fs::copy(collection, moved, fs::copy_options::recursive);

    // The parts, listed, are a split of the whole list wherever it lies.
    RunResult whole = conv({"--list", "-r", collection});
    ASSERT_EQ(whole.exit_code, 0);
    std::vector<std::string> all;
    for (size_t at = 0; at < whole.out.size();) {
        size_t end = whole.out.find('\n', at);
        all.push_back(whole.out.substr(at, end - at).substr(collection.size()));
        at = end + 1;
    }
    ASSERT_EQ(all.size(), 24u);
    std::vector<std::string> parts;
    for (int k = 1; k <= 4; ++k) {
        std::string shard = std::to_string(k) + "/4";
        RunResult here = conv({"--list", "-0", "--shard", shard, "-r", collection});
        RunResult there = conv({"--list", "-0", "--shard", shard, "-r", moved});
        std::string a, b;
        for (size_t at = 0; at < here.out.size(); at = here.out.find('\0', at) + 1) {
            std::string path = here.out.substr(at, here.out.find('\0', at) - at);
            a += path.substr(collection.size()) + "\n";
            parts.push_back(path.substr(collection.size()));
        }
        for (size_t at = 0; at < there.out.size(); at = there.out.find('\0', at) + 1)
            b += there.out.substr(at, there.out.find('\0', at) - at).substr(moved.size()) + "\n";
        EXPECT_EQ(a, b) << shard;
        EXPECT_FALSE(a.empty()) << shard; // 24 archives: each part has some
    }
    std::sort(parts.begin(), parts.end());
    std::vector<std::string> sorted_all = all;
    std::sort(sorted_all.begin(), sorted_all.end());
    EXPECT_EQ(parts, sorted_all);

    RunResult r = run_tool({"/usr/bin/parallel", "--will-cite", "-j", "4", bin + "/zokconv",
                            "--shard", "{}/4", "--report", root.path + "/part{}.jsonl", "-r",
                            collection, ":::", "1", "2", "3", "4"},
                           run_dir);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err << log();

    std::multiset<std::string> extractions;
    std::string text = read_file(extracted);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        extractions.insert(fs::path(text.substr(at, end - at)).filename().string());
        at = end + 1;
    }
    EXPECT_EQ(extractions.size(), 24u);
    std::set<std::string> distinct(extractions.begin(), extractions.end());
    EXPECT_EQ(distinct.size(), 24u);

    std::map<std::string, int> named;
    for (int k = 1; k <= 4; ++k)
        for (const ReportLine& line : report_lines(read_file(root / ("part" + std::to_string(k) + ".jsonl")))) {
            ++named[line.path.substr(collection.size())];
            EXPECT_EQ(line.outcome, "converted") << line.path;
        }
    EXPECT_EQ(named.size(), 24u);
    for (const std::string& path : all) {
        EXPECT_EQ(named[path], 1) << path;
        std::string converted = collection + path.substr(0, path.size() - 3) + "ZOK";
        EXPECT_TRUE(fs::exists(converted)) << converted;
    }
    // A run again finds nothing left to do.
    EXPECT_EQ(conv({"--list", "-r", collection}).out, "");
    expect_no_leftovers(run_dir);
}

// An archive nested 12 levels deep, one holding more archives than the
// limit, and one whose contents would take the disk's reserve are not
// converted: the original stays as it was, the temporary folders go, and
// the log names the limit with its value. An archive nested as deep as
// the limit allows converts, its command lines short at every level.
TEST_F(CollectionFixture, LimitsOnNestedArchivesKeepTheOriginal) {
    use_example_config();
    auto nest = [&](const std::string& archive, int levels) {
        std::string level = root / ("level" + std::to_string(levels));
        fs::create_directories(level);
        write_file(level + "/leaf.txt", "the bottom\n");
        for (int i = levels; i > 0; --i) {
            std::string up = root / ("up" + std::to_string(i));
            fs::create_directories(up);
            make_archive("zip", up + "/L" + std::to_string(i) + ".zip", level);
            fs::remove_all(level);
            level = up;
        }
        make_archive("zip", archive, level);
    };
    nest(work + "/deep.zip", 12);
    nest(work + "/wide.zip", 3);
    nest(work + "/eight.zip", 8);
    const struct Case {
        const char* archive;
        std::vector<std::string> options;
        std::string refused; // the end of the log's line; empty: converted
    } cases[] = {
        {"deep", {}, "nested deeper than 8 levels"},
        {"wide", {"--max-inside", "2"}, "more than 2 archives inside"},
        {"wide", {"--reserve", "1000000G"}, "its contents would not fit on the disk (1000000 GiB kept free)"},
        {"eight", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive + (" " + testing::PrintToString(c.options)));
        fs::remove(log_path);
        const std::string archive = work + "/" + c.archive + ".zip";
        const std::string original = read_file(archive);
        std::vector<std::string> args = c.options;
        args.push_back(archive);
        RunResult r = conv(args);
        if (c.refused.empty()) {
            EXPECT_EQ(r.exit_code, 0) << r.out << log();
            EXPECT_EQ(log(), "");
            std::string bottom = root / "bottom.ZOK";
            write_file(bottom, read_file(work + "/" + c.archive + ".ZOK"));
            for (int i = 1; i <= 8; ++i) {
                std::map<std::string, std::string> inside = zok_contents(bottom);
                ASSERT_EQ(inside.count("L" + std::to_string(i) + ".ZOK"), 1u) << i;
                write_file(bottom, inside["L" + std::to_string(i) + ".ZOK"]);
            }
            EXPECT_EQ(zok_contents(bottom)["leaf.txt"], "the bottom\n");
            continue;
        }
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_EQ(read_file(archive), original);
        EXPECT_FALSE(fs::exists(work + "/" + c.archive + ".ZOK"));
        EXPECT_EQ(log_entries(log()),
                  std::vector<std::string>{"Archive " + archive + " is not converted: " + c.refused});
        expect_no_leftovers(run_dir);
        expect_no_leftovers(work);
    }
}

// An archiver that would fill the disk is stopped while it writes, before
// the reserve is reached.
TEST_F(CollectionFixture, AnExtractionThatWouldFillTheDiskIsStopped) {
    use_example_config();
    const std::string src = root / "zeros";
    fs::create_directories(src);
    write_file(src + "/zeros.bin", std::string(300 << 20, '\0'));
    make_archive("zip", work + "/bomb.zip", src);
    fs::remove_all(src);
    const uintmax_t available = fs::space(run_dir).available;
    if (available < (1u << 30)) GTEST_SKIP() << "less than 1 GiB free here";
    // 100 MiB of room above the reserve: the 300 MiB of contents do not fit.
    const std::string reserve = std::to_string((available - (100u << 20)) >> 20) + "M";
    const std::string original = read_file(work + "/bomb.zip");
    RunResult r = conv({"--reserve", reserve, work + "/bomb.zip"});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_EQ(read_file(work + "/bomb.zip"), original);
    EXPECT_NE(log().find("bomb.zip is not converted: its contents would not fit on the disk ("),
              std::string::npos)
        << log();
    expect_no_leftovers(run_dir);
}

} // namespace
} // namespace conv_test
