// sfx_comment_test.cpp - the archive comment before the entries: shown,
// passed over or not shown depending on its checks, the prompt, Esc.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/crc32.h"
#include "archive/format.h"
#include "pack/pack.h"
#include "tests/e2e/sfx_fixture.h"

using namespace sfx_test;
using testing_support::TempDir;

namespace {

const std::string prompt = "\t\tPress any key to continue or ESC to exit";
const std::string wipe = "\r\t\t\t\t\t\t\t\t\t";
// Made when asked: a namespace-scope string built from the fixture's would
// depend on the order in which the two are initialised.
std::string listing() { return "\r\nA.TXT" + done; }

// Three of these spoil one field each. The value packed spoils nothing: it selects a block built
// by hand, with a valid header and compressed text.
enum class Damage { none, text_check, header_check, version, packed };

// An archive whose comment block is changed after writing as asked.
std::string make(const std::string& path, const std::string& comment, Damage damage) {
    SfxImage sfx;
    zok::write::ArchiveOptions options;
    options.comment = comment;
    options.corrupt_comment_check = damage == Damage::header_check;
    if (damage == Damage::packed) {
        // The comment as a packed stream, written by hand behind the main
        // header.
        std::vector<uint8_t> packed;
        zok::pack::Packer packer;
        zok::pack::PackOptions pack_options;
        zok::pack::pack_item(&packer, reinterpret_cast<const uint8_t*>(comment.data()), comment.size(),
                       false, pack_options, &packed);
        zok::write::ArchiveOptions bare;
        bare.extra_main_flags = zok::main_has_comment;
        zok::write::writer_begin(&sfx.w, bare);
        uint8_t head[zok::comment_header_size];
        zok::CommentHeader h;
        h.head.block_type = zok::block_comment;
        h.head.header_size = uint16_t(zok::comment_header_size + packed.size());
        h.text_size = uint16_t(comment.size());
        h.version_needed = 20;
        h.method = '3';
        h.text_check = uint16_t(~zok::crc32_update(0xFFFFFFFFu, comment.data(), comment.size()));
        zok::write_comment_header(head, h);
        h.head.header_check = zok::comment_header_check(head);
        zok::write_comment_header(head, h);
        zok::write::writer_append(&sfx.w, head, sizeof head);
        zok::write::writer_append(&sfx.w, packed.data(), packed.size());
        // The main header's size covers the comment block.
        uint8_t main[zok::main_header_size];
        std::memcpy(main, sfx.image.data() + sfx.w.main_header_at, sizeof main);
        zok::MainHeader m;
        zok::read_main_header(main, sizeof main, &m);
        m.head.header_size = uint16_t(zok::main_header_size + sizeof head + packed.size());
        zok::write_main_header(main, m);
        m.head.header_check = zok::main_header_check(main);
        zok::write_main_header(main, m);
        zok::write::writer_patch(&sfx.w, sfx.w.main_header_at, main, sizeof main);
    } else {
        zok::write::writer_begin(&sfx.w, options);
    }
    size_t at = sfx.w.main_header_at + zok::main_header_size;
    // Changed fields lie inside the header's own check: it is made again.
    if (damage == Damage::text_check) sfx.image[at + 11] ^= 1;
    if (damage == Damage::version) sfx.image[at + 9] = 29;
    if (damage == Damage::text_check || damage == Damage::version)
        zok::put_le16(sfx.image.data() + at, zok::comment_header_check(sfx.image.data() + at));
    zok::write::writer_add_entry(&sfx.w, file_entry("A.TXT"), "a");
    return sfx.save(path);
}

TEST(SfxComment, ShownPassedOverOrHidden) {
    const std::string plain = "Read me first.\r\nTwo lines.\r\n";
    struct Case {
        const char* what;
        std::string comment;
        Damage damage;
        std::string expected;
    } cases[] = {
        {"stored", plain, Damage::none, plain + prompt + wipe},
        {"packed", plain + std::string(300, '=') + "\r\n", Damage::packed,
         plain + std::string(300, '=') + "\r\n" + prompt + wipe},
        // Redirected output keeps the words without the sequences.
        {"with escape sequences", "\x1b[1;33mBright\x1b[0m plain\r\n", Damage::none,
         "Bright plain\r\n" + prompt + wipe},
        {"cut at 0x1A", "shown\x1ahidden", Damage::none, "shown" + prompt + wipe},
        {"text check fails: prompt only", plain, Damage::text_check, prompt + wipe},
        {"header check fails: nothing", plain, Damage::header_check, ""},
        {"other version: nothing", plain, Damage::version, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        make(dir / "c.exe", c.comment, c.damage);
        RunResult r = run_sfx(dir / "c.exe", {"-v"}, dir.path, "x");
        EXPECT_EQ(r.out, banner + c.expected + listing()) << c.what;
        EXPECT_EQ(r.exit_code, 0) << c.what;
    }
}

// Esc leaves the prompt as the last output, with no wipe and no Done, and returns 1 before any
// entry is written.
TEST(SfxComment, EscEndsTheRunAndEndOfInputGoesOn) {
    TempDir dir;
    make(dir / "c.exe", "Stop here?\r\n", Damage::none);
    RunResult r = run_sfx(dir / "c.exe", {}, dir.path, "\x1b");
    EXPECT_EQ(r.out, banner + "Stop here?\r\n" + prompt);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(testing_support::file_exists(dir / "A.TXT"));

    // Empty input counts as a key that continues. The overwrite question treats it the other way,
    // as Quit.
    r = run_sfx(dir / "c.exe", {}, dir.path, "");
    EXPECT_EQ(r.out, banner + "Stop here?\r\n" + prompt + wipe + ok_line("Extracting", "A.TXT") + done);
    EXPECT_EQ(r.exit_code, 0);
}

} // namespace
