// sfx_terminal_test.cpp - one run of a self-extracting archive as a person
// makes it: in a real terminal (tmux), answering the comment prompt, the
// password questions and the overwrite question with keys, and reading the
// screen afterwards.
#include <gtest/gtest.h>

#include "archive/format.h"
#include "tests/e2e/sfx_fixture.h"
#include "tests/e2e/tmux.h"

using namespace sfx_test;
using testing_support::TempDir;
using tmux_test::Tmux;

namespace {

// Builds a self-extracting archive with a coloured comment, one encrypted entry and one plain
// entry, then runs it in a tmux pane and answers its prompts in turn. Each wait_for must see its
// prompt before the next keys are sent, because the answers depend on that order. The last screen
// and the two extracted files are then checked together.
TEST(SfxTerminal, ARunAsAPersonMakesIt) {
    ZOK_NEED_TMUX();
    TempDir dir;
    SfxImage sfx;
    zok::write::ArchiveOptions options;
    options.comment = "Welcome to the \x1b[1mexample\x1b[0m archive\r\n";
    zok::write::writer_begin(&sfx.w, options);
    zok::write::Entry secret = file_entry("SECRET.TXT");
    secret.extra_flags = zok::file_is_encrypted;
    // The size and CRC describe the plain text, while the data handed over is already enciphered.
    // Starting at 0xFFFFFFFF and inverting the result gives the usual CRC-32.
    const std::string text = "only for the initiated\n";
    zok::write::writer_add_packed_entry(&sfx.w, secret, encipher("opensesame", text), uint32_t(text.size()),
                                 ~zok::crc32_update(0xFFFFFFFFu, text.data(), text.size()));
    zok::write::writer_add_entry(&sfx.w, file_entry("README"), "new readme\n");
    sfx.save(dir / "t.exe");
    // Only README exists beforehand, so just one overwrite question is expected.
    testing_support::write_file(dir / "README", "old readme\n");

    Tmux tmux;
    // The echo puts the exit status on the screen, and the sleep keeps the pane open long enough
    // for it to be read.
    RunResult started = tmux.run({"new-session", "-d", "-s", "t", "-x", "100", "-y", "30",
                                  "cd '" + dir.path + "' && ./t.exe; echo EXIT=$?; sleep 60"});
    ASSERT_EQ(started.exit_code, 0) << started.err;

    std::string s = tmux.wait_for_all(
        {"Welcome to the example archive", "Press any key to continue or ESC to exit"});
    EXPECT_NE(s.find("Welcome to the example archive"), std::string::npos) << s;
    tmux.keys({"x"});
    tmux.wait_for("Enter password:");
    tmux.keys({"opensesame", "Enter"});
    tmux.wait_for("(Y/N):");
    tmux.keys({"y"});
    tmux.wait_for("Overwrite: Yes/No/All/Quit");
    tmux.keys({"y"});
    s = tmux.wait_for("EXIT=");

    // Ten asterisks stand for the ten letters of the password.
    EXPECT_NE(s.find("Enter password: **********"), std::string::npos) << s;
    EXPECT_EQ(s.find("opensesame"), std::string::npos) << s;
    EXPECT_NE(s.find("Use this password for all encrypted files (Y/N): y"), std::string::npos) << s;
    EXPECT_NE(s.find("README already exists. Overwrite: Yes/No/All/Quit y  Ok"), std::string::npos)
        << s;
    EXPECT_NE(s.find("Done"), std::string::npos) << s;
    EXPECT_NE(s.find("EXIT=0"), std::string::npos) << s;
    EXPECT_EQ(testing_support::read_file(dir / "SECRET.TXT"), text);
    EXPECT_EQ(testing_support::read_file(dir / "README"), "new readme\n");
}

} // namespace
