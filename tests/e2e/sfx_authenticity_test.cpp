// sfx_authenticity_test.cpp - how the stub checks and reports an
// authenticity record, built here by hand so that every check can be made
// to fail on its own.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/cipher.h"
#include "archive/crc32.h"
#include "archive/format.h"
#include "tests/e2e/sfx_fixture.h"

using namespace sfx_test;
using testing_support::TempDir;

namespace {


// The defaults describe a record that passes, so a test case sets one field and leaves every other
// check satisfied.
struct Damage {
    uint8_t authenticity_version = 20;
    uint8_t version_needed = 20;
    bool corrupt_header_check = false;
    bool corrupt_record_crc = false;
    bool change_stub_byte = false;
};

// A self-extracting archive of one entry with a stored authenticity record
// at its end, covering every byte in front of it.
std::string make(const std::string& path, const Damage& d) {
    SfxImage sfx;
    zok::write::writer_begin(&sfx.w, {});
    zok::write::writer_add_entry(&sfx.w, file_entry("FILE"), "contents");

    // Taken after the entry and before the record is appended, this is both the offset where the
    // block will start and the number of bytes image_crc covers.
    uint32_t position = uint32_t(sfx.image.size());
    uint8_t main[zok::main_header_size];
    std::memcpy(main, sfx.image.data() + sfx.w.main_header_at, sizeof main);
    zok::MainHeader m;
    zok::read_main_header(main, sizeof main, &m);
    m.head.block_flags |= zok::main_has_authenticity;
    m.authenticity_position = position;
    // Written twice because the check is computed from the serialized bytes: the flag and position
    // must be in them first, then the check itself is stored. The patch has to come before
    // image_crc is taken, since the main header lies in the covered range.
    zok::write_main_header(main, m);
    m.head.header_check = zok::main_header_check(main);
    zok::write_main_header(main, m);
    zok::write::writer_patch(&sfx.w, sfx.w.main_header_at, main, sizeof main);

    zok::AuthenticityRecord r;
    // ReportOfEachOutcome expects these three texts in the stub's output, so change them together.
    std::strcpy(r.date_text, "2026-12-20 10:00:00");
    std::strcpy(r.archive_name_text, "A.EXE");
    std::strcpy(r.user_name_text, "Jane Maker");
    // Stored without the final inversion, unlike record_crc below.
    r.image_crc = zok::crc32_update(0xFFFFFFFFu, sfx.image.data(), position);
    uint8_t record[zok::authenticity_record_size];
    zok::write_authenticity_record(record, r);

    zok::AuthenticityHeader h;
    h.head.block_type = zok::block_authenticity;
    h.head.header_size = uint16_t(zok::authenticity_header_size + sizeof record);
    // The size counts the record that follows the header as well.
    h.version_needed = d.version_needed;
    h.method = zok::method_stored;
    h.authenticity_version = d.authenticity_version;
    // Computed over the plain record, so it must come before the encryption below.
    h.record_crc = ~zok::crc32_update(0xFFFFFFFFu, record, sizeof record);
    if (d.corrupt_record_crc) h.record_crc ^= 1;
    uint8_t head[zok::authenticity_header_size];
    zok::write_authenticity_header(head, h);
    // A true flag counts as 1 and flips the lowest bit. The versions are already in head, so a
    // block with version 15 still carries a matching check.
    h.head.header_check = uint16_t(zok::authenticity_header_check(head) ^ d.corrupt_header_check);
    zok::write_authenticity_header(head, h);

    zok::CipherState c{};
    zok::set_password_key(&c, zok::authenticity_key(), zok::authenticity_key_length);
    // Encrypts in place 19 blocks of 16 bytes, the last at offset 288; anything in the record from
    // byte 304 on stays plain.
    for (size_t at = 0; at + 16 <= 304; at += 16) zok::encrypt_block(&c, record + at);
    zok::write::writer_append(&sfx.w, head, sizeof head);
    zok::write::writer_append(&sfx.w, record, sizeof record);
    // Done last, so image_crc still describes the unchanged byte.
    if (d.change_stub_byte) sfx.image[100] ^= 0x55;
    return sfx.save(path);
}

TEST(SfxAuthenticity, ReportOfEachOutcome) {
    const std::string entry = ok_line("Testing", "FILE");
    // These lines come after the entries, and only when the record and the image both pass.
    const std::string lines = "\r\n\r\nArchive A.EXE\r\ncreated at 2026-12-20 10:00:00\r\nby Jane Maker";
    Damage authentic, old_version, wrong_needed, bad_header, bad_record, changed_stub;
    old_version.authenticity_version = 15;
    wrong_needed.version_needed = 15;
    bad_header.corrupt_header_check = true;
    bad_record.corrupt_record_crc = true;
    changed_stub.change_stub_byte = true;
    struct Case {
        const char* what;
        Damage damage;
        std::string expected;
    } cases[] = {
        {"authentic", authentic, verifying + " Ok\r\n" + entry + lines},
        {"version 15 passes without a word", old_version, entry},
        {"needs version 15", wrong_needed, entry},
        {"broken block header", bad_header, entry},
        {"record checksum", bad_record, verifying + " FAILED" + entry},
        // The stub's own bytes are covered: the record passes, the image not.
        {"changed stub", changed_stub, verifying + " FAILED" + entry},
    };
    for (const auto& c : cases) {
        TempDir dir;
        make(dir / "a.exe", c.damage);
        RunResult r = run_sfx(dir / "a.exe", {"-t"}, dir.path);
        EXPECT_EQ(r.out, banner + c.expected + done) << c.what;
        // Even a FAILED verification leaves the entry tested and the exit code 0.
        EXPECT_EQ(r.exit_code, 0) << c.what;
    }
}

} // namespace
