// zok_terminal_test.cpp - what a person at a terminal sees of zok: the
// progress line of a, t and x on standard error (and nothing of it in a
// pipe or with -q), and a comment written on Linux (UTF-8, bare line feeds)
// drawn by the stub as it was meant.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/pty.h"
#include "tests/e2e/sfx_fixture.h"
#include "tests/e2e/tmux.h"
#include "tests/e2e/zok_fixture.h"

using namespace zok_test;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// zok, unless another program is named, on a terminal.
RunResult run_on_terminal(const std::vector<std::string>& args, const std::string& cwd,
                          const std::string& program = ZOK_PATH) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return pty_test::run_on_terminal(argv, cwd);
}

const std::regex drawn_line("\r\x1b\\[K {0,2}\\d{1,3}% [^\r\x1b]*");
const std::regex cleared("\r\x1b\\[K");
const std::regex summary("\\d+ entr(y|ies), \\d+ bytes in, \\d+ bytes out \\(\\d+%\\), \\d+\\.\\d s\r\n");

// What a terminal shows of a run besides the progress line.
std::string without_progress(const std::string& text) {
    return std::regex_replace(std::regex_replace(text, drawn_line, ""), cleared, "");
}

std::string crlf(const std::string& text) { return std::regex_replace(text, std::regex("\n"), "\r\n"); }

TEST(ZokTerminal, ProgressLineOnATerminalNeverInAPipe) {
    TempDir dir;
    testing_support::make_dirs(dir / "in/docs");
    write_file(dir / "in/docs/a.txt", texty(300000, 1));
    write_file(dir / "in/b.bin", random_bytes(200000, 2));

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string first_name;  // on the first line drawn
    } cases[] = {
        {"a", {"a", "t.zok", "in"}, "in"},
        {"t", {"t", "p.zok"}, "in/b.bin"},
        {"x", {"x", "p.zok", "out-t"}, "in/b.bin"},
    };
    ASSERT_EQ(run_zok({"a", "p.zok", "in"}, dir.path).exit_code, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult shown = run_on_terminal(c.args, dir.path);
        EXPECT_EQ(shown.exit_code, 0) << shown.out;
        // The first report draws at once; the summary stands on a line of
        // its own, and no progress is drawn after it.
        std::smatch first;
        ASSERT_TRUE(std::regex_search(shown.out, first, drawn_line)) << shown.out;
        EXPECT_EQ(first.str().substr(first.str().find('%') + 2), c.first_name);
        std::smatch last;
        ASSERT_TRUE(std::regex_search(shown.out, last, summary)) << shown.out;
        const std::string before = shown.out.substr(0, size_t(last.position()));
        EXPECT_TRUE(before.size() >= 4 && (before.back() == '\n' || before.substr(before.size() - 4) == "\r\x1b[K"))
            << shown.out;
        EXPECT_FALSE(std::regex_search(last.suffix().str(), drawn_line)) << shown.out;

        // The same run in pipes: standard error stays empty, and the
        // terminal showed nothing else besides the line and the summary.
        const bool adding = std::string(c.what) == "a";
        const std::string made_on_terminal = adding ? testing_support::read_file(dir / "t.zok") : "";
        if (adding) std::remove((dir / "t.zok").c_str());
        std::vector<std::string> args = c.args;
        if (std::string(c.what) == "x") args.back() = "out-p";
        RunResult piped = run_zok(args, dir.path);
        EXPECT_EQ(piped.exit_code, 0);
        EXPECT_EQ(piped.err, "");
        // The display never changes what is written.
        if (adding) {
            EXPECT_TRUE(testing_support::read_file(dir / "t.zok") == made_on_terminal);
        }
        EXPECT_EQ(std::regex_replace(without_progress(shown.out), summary, ""), crlf(piped.out));

        // -q: nothing at all on success, neither progress nor a line per
        // entry.
        args.insert(args.begin() + 1, "-q");
        if (adding) std::remove((dir / "t.zok").c_str());
        if (std::string(c.what) == "x") args.back() = "out-q";
        RunResult quiet = run_on_terminal(args, dir.path);
        EXPECT_EQ(quiet.exit_code, 0);
        EXPECT_EQ(quiet.out, "");
    }
}

TEST(ZokTerminal, ACommentWrittenOnLinuxIsDrawnAsMeant) {
    ZOK_NEED_TMUX();
    TempDir dir;
    write_file(dir / "f.txt", "data");
    // UTF-8 with bare line feeds, as every editor here writes it.
    write_file(dir / "comment.txt", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97 Caf\xC3\xA9\n"
                                    "\xE2\x95\x9A\xE2\x95\x90\xE2\x95\x90\xE2\x95\x9D second line\n");
    ASSERT_EQ(run_zok({"a", "-sfx", "-z", "comment.txt", "t.exe", "f.txt"}, dir.path).exit_code, 0);
    testing_support::make_dirs(dir / "run");

    tmux_test::Tmux tmux;
    RunResult started = tmux.run({"new-session", "-d", "-s", "t", "-x", "80", "-y", "24",
                                  "cd '" + dir.path + "/run' && LANG=C.UTF-8 ../t.exe -t; echo EXIT=$?; sleep 60"});
    ASSERT_EQ(started.exit_code, 0) << started.err;
    tmux.wait_for("Press any key to continue");
    tmux.keys({"x"});
    std::string s = tmux.wait_for("EXIT=");
    // Each line starts in the first column: no staircase, no mojibake.
    EXPECT_NE(s.find("\n\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97 Caf\xC3\xA9\n"
                     "\xE2\x95\x9A\xE2\x95\x90\xE2\x95\x90\xE2\x95\x9D second line\n"),
              std::string::npos)
        << s;
    // The stub's last line ("Done") is ended before the shell goes on.
    EXPECT_NE(s.find("\nDone\nEXIT=0\n"), std::string::npos) << s;
}

// Each program ends its last line on a terminal, so the shell's prompt
// starts on a line of its own; a pipe gets the output as it is. Text from
// an archive never reaches the terminal as control bytes.
TEST(ZokTerminal, ProgramsEndTheirLastLineOnATerminalOnly) {
    TempDir dir;
    write_file(dir / "f.txt", "data");
    write_file(dir / "note", "\x1b[1mBold\x1b[0m, no line end");
    ASSERT_EQ(run_zok({"a", "-sfx", "s.exe", "f.txt"}, dir.path).exit_code, 0);
    ASSERT_EQ(run_zok({"a", "-zb", "note", "c.zok", "f.txt"}, dir.path).exit_code, 0);
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::string piped;     // standard output in a pipe
        std::string terminal;  // what the terminal gets
    } cases[] = {
        {"the comment", ZOK_PATH, {"cw", "c.zok", "-"}, "\x1b[1mBold\x1b[0m, no line end",
         "\xE2\x86\x90[1mBold\xE2\x86\x90[0m, no line end\r\n"},
        {"the converter", ZOKCONV_PATH, {"-c", std::string(ZOK_EXAMPLES_DIR) + "/ZOKCONV.CFG", dir / "none"},
         "\nNo archives to process", "\r\nNo archives to process\r\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = {c.program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        testing_support::RunOptions options;
        options.cwd = dir.path;
        RunResult piped = testing_support::run_program(argv, options);
        EXPECT_EQ(piped.out, c.piped);
        RunResult shown = run_on_terminal(c.args, dir.path, c.program);
        EXPECT_EQ(shown.out, c.terminal);
    }
    // The stub: its listing ends in "Done", which the terminal gets ended.
    RunResult piped = sfx_test::run_sfx(dir / "s.exe", {"-v"}, dir.path);
    EXPECT_EQ(piped.out.substr(piped.out.size() - 6), "\r\nDone");
    RunResult shown = run_on_terminal({"-v"}, dir.path, dir / "s.exe");
    // (The terminal turns each line feed into CR LF.)
    ASSERT_GE(shown.out.size(), 7u);
    EXPECT_EQ(shown.out.substr(shown.out.size() - 7), "Done\r\r\n") << shown.out;
}

} // namespace
