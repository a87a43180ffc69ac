// zok_cipher_test.cpp - entries enciphered by zok (-p, --password-file),
// tested and extracted by the real stub with the password typed in; what
// zok refuses as a password; the terminal prompt that echoes nothing.
#include <gtest/gtest.h>

#include "tests/e2e/zok_fixture.h"
#include "tests/support/terminal.h"

using namespace sfx_test;
using namespace zok_test;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Enciphers a small tree with the real zok under several packing options, then runs each
// self-extracting result with keystrokes as its input and compares the whole screen text with a
// transcript rebuilt from the same item list. Refused passwords are judged by exit code, message
// and an unchanged directory. The interactive prompt needs a terminal, so PtyRun drives zok
// through a pseudo terminal: construct it, type at each prompt, call finish, then read the
// collected output.
const std::string failed = "\t    CRC FAILED";

struct Item {
    std::string name; // as listed, directories end without a slash
    std::string data;
    bool directory = false;
};

// In the order zok stores them: each directory before what it holds, names
// in byte order. Sizes around the 16-byte cipher block, data that packs and
// data that does not, an empty file (never enciphered) and a directory.
std::vector<Item> sample() {
    return {{"in", "", true},
            {"in/B15", "fifteen bytes!!"},
            {"in/B16", "plain text here!"},
            {"in/B17", "seventeen bytes!!"},
            {"in/EMPTY", ""},
            {"in/ONE", "x"},
            {"in/RANDOM", random_bytes(30000, 1)},
            {"in/SUB", "", true},
            {"in/SUB/T", texty(9000, 2)},
            {"in/TEXT", texty(100000, 3)}};
}

// The order of items matters: in/SUB comes before in/SUB/T, so the directory exists by the time
// its file is written.
void write_items(const std::string& dir, const std::vector<Item>& items) {
    for (const Item& it : items) {
        if (it.directory) testing_support::make_dirs(dir + "/" + it.name);
        else write_file(dir + "/" + it.name, it.data);
    }
}

// What the stub prints for -t when the password is typed once (and, unless
// solid, kept for all entries); a wrong one fails every enciphered entry.
std::string expected_test(const std::vector<Item>& items, bool solid, bool right) {
    std::string s = banner;
    bool asked = false;
    for (const Item& it : items) {
        // Directories and empty files have no data to encipher, so their line is OK even under a
        // wrong password and they never bring up the prompt.
        bool enciphered = !it.directory && !it.data.empty();
        if (!enciphered) {
            s += ok_line("Testing", it.name);
            continue;
        }
        s += "\r\nTesting " + it.name;
        // The first enciphered entry, in/B15 in the sample, carries the prompt. Both passwords
        // tried have six characters, hence six asterisks. A solid archive shows no question about
        // further entries; the others show it with the typed y.
        if (!asked) {
            s += enter + "******" + (solid ? "" : for_all + "y");
            asked = true;
            s += right ? ok_after(it.name) : failed;
        } else {
            s += right ? ok_after(it.name) : failed;
        }
    }
    return s + done;
}

TEST(ZokCipher, EncipheredEntriesTestOkWithTheirPasswordAndFailWithAnother) {
    TempDir dir;
    const std::vector<Item> items = sample();
    write_items(dir.path, items);
    write_file(dir / "pw", "secret\n");
    const std::vector<std::vector<std::string>> variants = {
        {"-m0"}, {}, {"-m5"}, {"-s"}, {"-s", "-m1"}};
    int n = 0;
    for (const auto& variant : variants) {
        std::string sfx = "c" + std::to_string(n++) + ".exe";
        SCOPED_TRACE(sfx);
        std::vector<std::string> args{"a", "-sfx", "--password-file", "pw"};
        args.insert(args.end(), variant.begin(), variant.end());
        args.push_back(sfx);
        args.push_back("in");
        RunResult made = run_zok(args, dir.path);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        // Solid variants list -s first, so the first element decides; the empty variant must be
        // ruled out before it is indexed.
        const bool solid = !variant.empty() && variant[0] == "-s";
        const std::string keep = solid ? "" : "y";

        RunResult r = run_sfx(dir / sfx, {"-t"}, dir.path, "secret\r" + keep);
        EXPECT_EQ(r.out, expected_test(items, solid, true));
        EXPECT_EQ(r.exit_code, 0);

        // Differs from the right password only in the case of one letter, so it has the same
        // length and the same asterisks.
        r = run_sfx(dir / sfx, {"-t"}, dir.path, "Secret\r" + keep);
        EXPECT_EQ(r.out, expected_test(items, solid, false));
        EXPECT_EQ(r.exit_code, 1);
    }
    // Stored entries are enciphered too: their text is not in the archive.
    EXPECT_EQ(read_file(dir / "c0.exe").find("plain text here"), std::string::npos);

    // By the numbering above, c0 is the -m0 archive and c3 the solid one.
    for (const char* sfx : {"c0.exe", "c3.exe"}) {
        std::string work = dir / (std::string(sfx) + ".out");
        testing_support::make_dirs(work);
        RunResult r = run_sfx(dir / sfx, {}, work, "secret\ry");
        EXPECT_EQ(r.exit_code, 0) << r.out;
        for (const Item& it : items)
            if (!it.directory) {
                // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to 100,000 bytes
                // of content; only the name is shown.
                EXPECT_TRUE(read_file(work + "/" + it.name) == it.data) << it.name;
            }
    }
}

// A wrong password shows only as failed checks; zok t and zok x name it as
// the likely cause, once in a run. zok l reads no entry data and takes the
// same password options, so one command line serves all three.
TEST(ZokCipher, AFailedCheckOfAnEncipheredEntryPointsAtThePassword) {
    TempDir dir;
    const std::vector<Item> items = sample();
    write_items(dir.path, items);
    write_file(dir / "pw", "secret\n");
    write_file(dir / "wrong", "Secret\n");
    ASSERT_EQ(run_zok({"a", "--password-file", "pw", "c.zok", "in"}, dir.path).exit_code, 0);
    const std::string hint = "CRC failed: wrong password?";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"t"}, std::vector<std::string>{"x", "-o"}}) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> args = command;
        args.insert(args.end(), {"--password-file", "wrong", "c.zok"});
        if (command[0] == "x") args.push_back("out");
        RunResult r = run_zok(args, dir.path);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "zok: in/B15: " + hint + "\n");
        EXPECT_NE(r.out.find("in/B16"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("7 of 10 entries failed"), std::string::npos) << r.out;
        // The right password: no hint.
        args[command.size() + 1] = "pw";
        r = run_zok(args, dir.path);
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // A damaged entry that is not enciphered has nothing to do with a
    // password.
    ASSERT_EQ(run_zok({"a", "-m0", "plain.zok", "in/ONE"}, dir.path).exit_code, 0);
    std::string bytes = read_file(dir / "plain.zok");
    bytes.back() ^= 1;
    write_file(dir / "plain.zok", bytes);
    RunResult plain = run_zok({"t", "--password-file", "pw", "plain.zok"}, dir.path);
    EXPECT_EQ(plain.exit_code, 1);
    EXPECT_EQ(plain.err, "");

    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-p"}, std::vector<std::string>{"--password-file", "pw"}}) {
        std::vector<std::string> args{"l"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("c.zok");
        RunResult l = run_zok(args, dir.path);
        EXPECT_EQ(l.exit_code, 0) << l.err;
        EXPECT_NE(l.out.find("8 files, 2 directories"), std::string::npos) << l.out;
    }
    RunResult both = run_zok({"l", "-p", "--password-file", "pw", "c.zok"}, dir.path);
    EXPECT_EQ(both.exit_code, 2);
}

TEST(ZokCipher, PasswordFileOfTheLongestPasswordWithALineEnd) {
    TempDir dir;
    testing_support::make_dirs(dir / "in");
    write_file(dir / "in/F", texty(5000, 4));
    const std::string password(128, 'k');
    // Only the first line counts, without its line end: were the CR kept, the password would have
    // 129 characters, one over the limit.
    write_file(dir / "pw", password + "\r\nignored second line\n");
    ASSERT_EQ(run_zok({"a", "-sfx", "--password-file", "pw", "p.exe", "in"}, dir.path).exit_code, 0);
    // The stub ends the password at its 128th character, without Enter.
    RunResult r = run_sfx(dir / "p.exe", {"-t"}, dir.path, password + "y");
    EXPECT_EQ(r.out, banner + ok_line("Testing", "in") + "\r\nTesting in/F" + enter +
                         std::string(128, '*') + for_all + "y" + ok_after("in/F") + done);
}

TEST(ZokCipher, UnusablePasswordsAreRefusedAndNothingIsWritten) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string password_file; // contents of pw
        int exit_code;
        std::string message;
    } cases[] = {
        {"no terminal to ask on", {"-p"}, "", 1, "--password-file"},
        {"two sources", {"-p", "--password-file", "pw"}, "secret\n", 2, "-p"},
        {"missing file", {"--password-file", "nofile"}, "", 1, "nofile"},
        {"empty", {"--password-file", "pw"}, "\n", 1, "empty"},
        {"one character too long", {"--password-file", "pw"}, std::string(129, 'k'), 1, "128"},
        {"control character", {"--password-file", "pw"}, "se\tcret\n", 1, "control"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "f", "data");
        // Empty contents mean that no pw file is made. The case of an empty password therefore
        // uses a lone line end, which gives a file whose first line is empty.
        if (!c.password_file.empty()) write_file(dir / "pw", c.password_file);
        const std::vector<std::string> before = listing(dir.path);
        std::vector<std::string> args{"a"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("out.zok");
        args.push_back("f");
        // A password is waiting on standard input, yet -p must refuse it, because this input is no
        // terminal.
        RunResult r = run_zok(args, dir.path, "secret\nsecret\n");
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(listing(dir.path), before);
    }
}

// zok run on a pseudo terminal; lines are typed only while zok waits for a
// key in no-echo mode, after it showed the prompt.
struct PtyRun {
    testing_support::Terminal t;
    const std::string& output = t.output;

    PtyRun(const std::vector<std::string>& args, const std::string& cwd) {
        std::vector<std::string> argv{ZOK_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        testing_support::TerminalOptions options;
        options.cwd = cwd;
        testing_support::start_program_on_terminal(t, argv, options);
    }
    // Types a line once zok shows the prompt for the count-th time.
    bool type_at(const std::string& prompt, size_t count, const std::string& line) {
        return testing_support::wait_for_output(t, prompt, count) &&
               testing_support::wait_for_raw_mode(t) && testing_support::type_on_terminal(t, line);
    }
    int finish() {
        testing_support::ChildEnd end = testing_support::finish_terminal(t);
        return end.ended && end.signal == 0 ? end.exit_code : -1;
    }
};

TEST(ZokCipher, PasswordAskedTwiceOnTheTerminalWithoutEcho) {
    TempDir dir;
    testing_support::make_dirs(dir / "in");
    write_file(dir / "in/F", "terminal secret");
    {
        PtyRun run({"a", "-sfx", "-p", "t.exe", "in"}, dir.path);
        // The x is typed and erased again, so "secx", DEL, "ret" comes to "secret", which the
        // repeat must equal.
        ASSERT_TRUE(run.type_at("Enter password: ", 1, "secx\x7fret\r")); // DEL erases
        ASSERT_TRUE(run.type_at("Repeat password: ", 1, "secret\r"));
        EXPECT_EQ(run.finish(), 0) << run.output;
        // Looking for the first three letters also catches an echo that DEL broke up after "secx".
        EXPECT_EQ(run.output.find("sec"), std::string::npos) << run.output;
    }
    // Only the stub accepting "secret" proves that the erased x did not get into the key.
    RunResult r = run_sfx(dir / "t.exe", {"-t"}, dir.path, "secret\ry");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("in/F" + enter + "******" + for_all + "y" + ok_after("in/F")),
              std::string::npos)
        << r.out;

    PtyRun differ({"a", "-p", "u.zok", "in"}, dir.path);
    ASSERT_TRUE(differ.type_at("Enter password: ", 1, "secret\r"));
    ASSERT_TRUE(differ.type_at("Repeat password: ", 1, "secreT\r"));
    EXPECT_EQ(differ.finish(), 1);
    EXPECT_NE(differ.output.find("differ"), std::string::npos) << differ.output;
    EXPECT_FALSE(testing_support::file_exists(dir / "u.zok"));
}

} // namespace
