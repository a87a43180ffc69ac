// sfx_flow_test.cpp - the stub's command line, banner, usage text, locating
// the archive, the header reader and the list command, run on real
// self-extracting archives.
#include <gtest/gtest.h>

#include "archive/format.h"
#include "tests/e2e/sfx_fixture.h"

using namespace sfx_test;
using testing_support::TempDir;

namespace {

const std::string usage = "\r\nUsage:  ZOKSFX [-command]\r\n\r\nCommands:"
                          "\r\ne: Extract from archive (default)          t: Test archive"
                          "\r\nv: List contents of archive\r\n";

EntryList two_files() {
    return {{file_entry("A.TXT"), "alpha\n"}, {file_entry("B.TXT"), "beta\n"}};
}

TEST(SfxCommandLine, SwitchSelectsModeOrUsage) {
    TempDir dir;
    std::string sfx = make_sfx(dir / "t.exe", {}, two_files());
    const std::string listing = "\r\nA.TXT\r\nB.TXT";
    const std::string tested = ok_line("Testing", "A.TXT") + ok_line("Testing", "B.TXT");
    struct Case {
        std::vector<std::string> args;
        std::string body;
    } cases[] = {
        {{"-v"}, listing},
        {{"-V"}, listing},
        {{"/v"}, listing},
        {{"/T"}, tested},
        {{"-t", "more", "words"}, tested},
        {{"", "-t"}, tested}, // a blank first word: the line starts with -t
        {{"-x"}, usage},
        {{"e"}, usage},
        {{"-ex"}, usage},
        {{"-t!"}, usage},
        {{"-"}, usage},
    };
    for (const auto& c : cases) {
        RunResult r = run_sfx(sfx, c.args, dir.path);
        std::string expected = banner + c.body + (c.body == usage ? "" : done);
        EXPECT_EQ(r.out, expected) << c.args[0];
        EXPECT_EQ(r.exit_code, 0) << c.args[0];
    }
}

TEST(SfxCommandLine, NoSwitchExtracts) {
    TempDir dir;
    make_sfx(dir / "t.exe", {}, two_files());
    RunResult r = run_sfx(dir / "t.exe", {}, dir.path);
    EXPECT_EQ(r.out, banner + ok_line("Extracting", "A.TXT") + ok_line("Extracting", "B.TXT") + done);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(testing_support::read_file(dir / "A.TXT"), "alpha\n");
}

TEST(SfxLocate, StubWithoutArchiveIsBroken) {
    TempDir dir;
    std::string copy = dir / "plain.exe";
    testing_support::write_file(copy, testing_support::read_file(ZOKSFX_PATH));
    testing_support::set_file_mode(copy, 0755);
    RunResult r = run_sfx(copy, {"-v"}, dir.path);
    EXPECT_EQ(r.out, banner + "\r\nBroken archive");
    EXPECT_EQ(r.exit_code, 1);
}

// The stub reads 2,048 bytes every 2,000 bytes below 50,000: the last marker
// it can see begins at 50,040.
TEST(SfxLocate, SearchWindowBoundary) {
    if (ZOK_SFX_SEARCH_LIMIT != 50000)
        GTEST_SKIP() << "the boundary of the 50,000-byte search window: this stub searches "
                     << ZOK_SFX_SEARCH_LIMIT << " bytes";
    TempDir dir;
    size_t stub_size = testing_support::read_file(ZOKSFX_PATH).size();
    ASSERT_LT(stub_size, 50000u);
    struct Case {
        size_t marker_offset;
        bool found;
    } cases[] = {{50040, true}, {50041, false}, {3998, true}, {2000, true}};
    for (const auto& c : cases) {
        if (c.marker_offset < stub_size) continue; // the stub itself is there
        std::string sfx = make_sfx(dir / "b.exe", {}, two_files(), ZOKSFX_PATH,
                                   c.marker_offset - stub_size);
        RunResult r = run_sfx(sfx, {"-v"}, dir.path);
        if (c.found)
            EXPECT_EQ(r.out, banner + "\r\nA.TXT\r\nB.TXT" + done) << c.marker_offset;
        else
            EXPECT_EQ(r.out, banner + "\r\nBroken archive") << c.marker_offset;
        EXPECT_EQ(r.exit_code, c.found ? 0 : 1) << c.marker_offset;
    }
}

TEST(SfxHeaders, OtherBlocksAreSkippedUnchecked) {
    TempDir dir;
    SfxImage sfx;
    zok::write::ArchiveWriter& w = sfx.w;
    zok::write::writer_begin(&w, {});
    zok::write::writer_add_entry(&w, file_entry("FIRST"), "1");
    // With has_extra_size: its data is skipped as well (and holds a fake
    // file header that must not be seen). A wrong check is not looked at.
    std::vector<uint8_t> hidden;
    zok::write::ArchiveWriter inner;
    inner.out.memory = &hidden;
    zok::write::writer_add_entry(&inner, file_entry("HIDDEN"), "x");
    zok::write::writer_add_raw_block(&w, 0x7A, zok::flag_has_extra_size, std::string(4, '\0'),
                              std::string(hidden.begin(), hidden.end()), true);
    // Without it, a short block of 9 bytes: fewer than a file header's 32.
    zok::write::writer_add_raw_block(&w, 0x7B, 0, "ab", "", true);
    zok::write::writer_add_entry(&w, dir_entry("DIR"), "");
    zok::write::writer_add_entry(&w, file_entry("LABEL", 0x08), "");
    zok::write::writer_add_entry(&w, file_entry("DIR\\LAST"), "22");
    // A short block as the very last thing in the file.
    zok::write::writer_add_raw_block(&w, 0x7C, 0, "", "", true);
    sfx.save(dir / "s.exe");

    RunResult r = run_sfx(dir / "s.exe", {"-v"}, dir.path);
    EXPECT_EQ(r.out, banner + "\r\nFIRST\r\nDIR\r\nLABEL\r\nDIR/LAST" + done);
    EXPECT_EQ(r.exit_code, 0);
}

TEST(SfxHeaders, BrokenHeadersEndTheRun) {
    TempDir dir;
    zok::write::Entry bad = file_entry("BAD");
    bad.corrupt_header_check = true;
    std::string name79(79, 'n'), name80(80, 'n');
    struct Case {
        const char* what;
        EntryList entries;
        std::string listed;
    } cases[] = {
        {"corrupt check", {{file_entry("OK"), "1"}, {bad, "2"}}, "\r\nOK"},
        {"80-byte name", {{file_entry(name80), "1"}}, ""},
    };
    for (const auto& c : cases) {
        make_sfx(dir / "h.exe", {}, c.entries);
        RunResult r = run_sfx(dir / "h.exe", {"-v"}, dir.path);
        EXPECT_EQ(r.out, banner + c.listed + "\r\nBroken archive") << c.what;
        EXPECT_EQ(r.exit_code, 1) << c.what;
    }
    make_sfx(dir / "h.exe", {}, {{file_entry(name79), "1"}});
    RunResult r = run_sfx(dir / "h.exe", {"-t"}, dir.path);
    EXPECT_EQ(r.out, banner + "\r\nTesting " + name79 + " Ok" + done);
}

TEST(SfxHeaders, BlockThatDoesNotMoveForwardIsBroken) {
    TempDir dir;
    SfxImage sfx;
    zok::write::writer_begin(&sfx.w, {});
    // An unknown block whose header_size is 0 would be read forever.
    uint8_t head[7] = {0, 0, 0x7A, 0, 0, 0, 0};
    zok::write::writer_append(&sfx.w, head, sizeof head);
    sfx.save(dir / "z.exe");
    RunResult r = run_sfx(dir / "z.exe", {"-v"}, dir.path);
    EXPECT_EQ(r.out, banner + "\r\nBroken archive");
    EXPECT_EQ(r.exit_code, 1);
}

TEST(SfxNames, ShownInPlatformForm) {
    TempDir dir;
    // CP437 0x81 is u with diaeresis; 0x1B is ESC, shown as itself when the
    // output is not a terminal.
    make_sfx(dir / "n.exe", {}, {{file_entry("M\x81SIK\\A\x1B.TXT"), "1"}});
    RunResult r = run_sfx(dir / "n.exe", {"-v"}, dir.path);
    EXPECT_EQ(r.out, banner + "\r\nM\xC3\xBCSIK/A\x1B.TXT" + done);
}

} // namespace
