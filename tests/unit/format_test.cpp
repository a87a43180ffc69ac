// format_test.cpp - the on-disk records, their checks, block walking, the
// marker and the names of later volumes.
//
// Records are laid out byte by byte with a small writer here, never with the
// format's own write_* functions, so a reader test does not lean on the code
// it tests.
#include "archive/format.h"
#include "archive/ascii.h"
#include "archive/dos_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/crc32.h"

namespace {

// Lays down a record field by field in disk order, low byte first. Each call returns the writer
// itself, so a header reads as one chain. The bytes move when the vector grows, so data() has to
// be taken after the last append.
struct ByteWriter {
    std::vector<uint8_t> bytes;
    ByteWriter& u8(uint32_t v) {
        bytes.push_back(uint8_t(v));
        return *this;
    }
    // u8 keeps only the low 8 bits, so the wider writers can pass on a shifted value without
    // masking it. u16(0xBEEF) lays down EF BE, and u32(0x11223344) lays down 44 33 22 11.
    ByteWriter& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    ByteWriter& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    ByteWriter& text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    const uint8_t* data() const { return bytes.data(); }
    size_t size() const { return bytes.size(); }
};

// The reference value for the header checks: a CRC-32 started from all ones and complemented at
// the end, of which the cast keeps the low 16 bits. It calls crc32_update directly, so the
// format's own check functions are compared with something other than themselves.
uint16_t low16_of_complemented_crc(const uint8_t* p, size_t size) {
    return uint16_t(~zok::crc32_update(0xFFFFFFFFu, p, size));
}

// Holds no state; each test builds its own buffers, so the tests can run in any order.
struct FormatTest : ::testing::Test {};

// ---- little-endian access ---------------------------------------------------

TEST_F(FormatTest, test_little_endian_round_trip) {
    uint8_t b[4];
    zok::put_le32(b, 0x04030201u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[3], 4);
    EXPECT_EQ(zok::get_le32(b), 0x04030201u);
    zok::put_le16(b, 0xFEDC);
    EXPECT_EQ(b[0], 0xDC);
    EXPECT_EQ(zok::get_le16(b), 0xFEDC);
    // The largest value of each width has to come back whole. get_le16 takes only the first two of
    // the four bytes.
    const uint8_t high[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(zok::get_le32(high), 0xFFFFFFFFu);
    EXPECT_EQ(zok::get_le16(high), 0xFFFF);
}

// ---- marker -------------------------------------------------------------------

TEST_F(FormatTest, test_marker_bytes) {
    uint8_t m[zok::marker_size];
    zok::make_marker(m);
    // "Zok!" ^Z ^G NUL, spelt in two pieces: no test binary holds the
    // marker whole either, so a grep of the built programs stays clean.
    const uint8_t expected_tail[6] = {0x6F, 0x6B, 0x21, 0x1A, 0x07, 0x00};
    EXPECT_EQ(m[0], 0x5A);
    // memcmp rather than a string comparison, because the tail holds a zero byte that has to be
    // compared too. The first byte is checked on its own above.
    EXPECT_EQ(std::memcmp(m + 1, expected_tail, 6), 0);
    EXPECT_EQ(zok::marker_first_byte(), 0x5A);
    EXPECT_EQ(std::memcmp(zok::marker_tail(), expected_tail, 6), 0);
    EXPECT_TRUE(zok::is_marker(m));
}

TEST_F(FormatTest, test_marker_with_any_byte_changed_is_refused) {
    // The marker is made anew on each turn, so exactly one byte is wrong at a time. Flipping a bit
    // guarantees a different value at every position, the closing zero included.
    for (size_t i = 0; i < zok::marker_size; ++i) {
        uint8_t m[zok::marker_size];
        zok::make_marker(m);
        m[i] ^= 0x01;
        EXPECT_FALSE(zok::is_marker(m)) << i;
    }
}

TEST_F(FormatTest, test_marker_tail_is_not_preceded_by_first_byte) {
    // The byte in front of the tail in memory is never the first marker byte,
    // so the whole marker cannot lie in the program's image there.
    EXPECT_NE(zok::marker_tail()[-1], zok::marker_first_byte());
}

// ---- block heads ----------------------------------------------------------------

TEST_F(FormatTest, test_block_head_fields_at_their_offsets) {
    ByteWriter w;
    // The seven bytes are the check at offset 0, the type at 2, the flags at 3 and the size at 5.
    // Each value is different, so a field read from the wrong offset shows up.
    w.u16(0xBEEF).u8(0x74).u16(0x8010).u16(0x0123);
    zok::BlockHead h;
    ASSERT_TRUE(zok::read_block_head(w.data(), w.size(), &h));
    EXPECT_EQ(h.header_check, 0xBEEF);
    EXPECT_EQ(h.block_type, 0x74);
    EXPECT_EQ(h.block_flags, 0x8010);
    EXPECT_EQ(h.header_size, 0x0123);
    uint8_t out[zok::block_head_size];
    zok::write_block_head(out, h);
    EXPECT_EQ(std::memcmp(out, w.data(), zok::block_head_size), 0);
}

TEST_F(FormatTest, test_short_reads_are_never_parsed_as_headers) {
    // The buffer is larger than any size passed, so only the size argument decides. For each
    // record, one byte too few is refused and the exact fixed size is accepted. All-zero content
    // still parses: the readers judge length, not block type, header size or check.
    std::vector<uint8_t> zeros(64, 0);
    zok::BlockHead b;
    zok::MainHeader m;
    zok::FileHeader f;
    zok::CommentHeader c;
    zok::AuthenticityHeader a;
    EXPECT_FALSE(zok::read_block_head(zeros.data(), 6, &b));
    EXPECT_TRUE(zok::read_block_head(zeros.data(), 7, &b));
    EXPECT_FALSE(zok::read_main_header(zeros.data(), 12, &m));
    EXPECT_TRUE(zok::read_main_header(zeros.data(), 13, &m));
    EXPECT_FALSE(zok::read_file_header(zeros.data(), 31, &f));
    EXPECT_TRUE(zok::read_file_header(zeros.data(), 32, &f));
    EXPECT_FALSE(zok::read_comment_header(zeros.data(), 12, &c));
    EXPECT_TRUE(zok::read_comment_header(zeros.data(), 13, &c));
    EXPECT_FALSE(zok::read_authenticity_header(zeros.data(), 13, &a));
    EXPECT_TRUE(zok::read_authenticity_header(zeros.data(), 14, &a));
    EXPECT_FALSE(zok::read_block_head(zeros.data(), 0, &b));
}

TEST_F(FormatTest, test_unknown_block_with_extra_size_is_skipped_with_its_data) {
    zok::BlockHead h;
    h.block_type = 0x7A;
    h.header_size = 11;
    h.block_flags = zok::flag_has_extra_size;
    // The extra size counts only when its flag is set: 1000 + 11 + 500 = 1511 here, but 1011
    // below, although 500 is passed both times.
    EXPECT_EQ(zok::next_block_position(1000, h, 500), 1000u + 11 + 500);
    h.block_flags = 0x7FFF; // every other bit, but not has_extra_size
    EXPECT_EQ(zok::next_block_position(1000, h, 500), 1000u + 11);
}

TEST_F(FormatTest, test_next_block_position_does_not_wrap_at_32_bits) {
    zok::BlockHead h;
    h.header_size = 0x20;
    h.block_flags = zok::flag_has_extra_size;
    // 0xFFFFFFF0 + 0x20 + 0x10 needs 33 bits. Cut to 32 bits it would be 0x20, which would send a
    // walk over the blocks back to near the start of the archive.
    EXPECT_EQ(zok::next_block_position(0xFFFFFFF0u, h, 0x10), 0x100000020u);
    h.header_size = 0; // a zero size stays where it is; readers judge that
    EXPECT_EQ(zok::next_block_position(77, h, 0), 77u);
}

TEST_F(FormatTest, test_header_check_over_empty_name_equals_fixed_part_alone) {
    const uint8_t fixed[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(zok::header_check_of(fixed, 5, nullptr, 0), low16_of_complemented_crc(fixed, 5));
    const uint8_t name[3] = {'A', 'B', 'C'};
    // With length 0 the name pointer makes no difference, so a caller without a name may pass
    // null.
    EXPECT_EQ(zok::header_check_of(fixed, 5, name, 0), zok::header_check_of(fixed, 5, nullptr, 0));
    const uint8_t joined[8] = {1, 2, 3, 4, 5, 'A', 'B', 'C'};
    // The CRC runs on from the fixed part into the name as if they were one piece, so the two may
    // lie in separate buffers.
    EXPECT_EQ(zok::header_check_of(fixed, 5, name, 3), low16_of_complemented_crc(joined, 8));
}

// ---- main header ------------------------------------------------------------------

ByteWriter main_header_bytes(uint16_t flags, uint16_t size, uint32_t authenticity_position) {
    ByteWriter w;
    // The check is laid down as zero first and patched afterwards, since it is computed from the
    // 11 bytes behind it, offsets 2 to 12. The size parameter goes in as given, whatever the 13
    // bytes really written.
    w.u16(0).u8(0x73).u16(flags).u16(size).u16(0x5151).u32(authenticity_position);
    uint16_t check = low16_of_complemented_crc(w.data() + 2, 11);
    w.bytes[0] = uint8_t(check);
    w.bytes[1] = uint8_t(check >> 8);
    return w;
}

TEST_F(FormatTest, test_main_header_fields_and_check) {
    // 0x2A has the bits 0x02, 0x08 and 0x20 set, and each of the three masks below must lie within
    // them. A header size of 40 is reported as stated, although only 13 bytes are given.
    ByteWriter w = main_header_bytes(0x2A, 40, 0x00C0FFEE);
    zok::MainHeader m;
    ASSERT_TRUE(zok::read_main_header(w.data(), w.size(), &m));
    EXPECT_EQ(m.head.block_type, zok::block_main);
    EXPECT_EQ(m.head.block_flags & zok::main_has_comment, zok::main_has_comment);
    EXPECT_EQ(m.head.block_flags & zok::main_is_solid, zok::main_is_solid);
    EXPECT_EQ(m.head.block_flags & zok::main_has_authenticity, zok::main_has_authenticity);
    EXPECT_EQ(m.head.header_size, 40);
    EXPECT_EQ(m.reserved_word, 0x5151);
    EXPECT_EQ(m.authenticity_position, 0x00C0FFEEu);
    EXPECT_EQ(zok::main_header_check(w.data()), m.head.header_check);

    uint8_t out[zok::main_header_size];
    zok::write_main_header(out, m);
    EXPECT_EQ(std::memcmp(out, w.data(), zok::main_header_size), 0);
}

TEST_F(FormatTest, test_header_check_covers_from_block_type_on) {
    ByteWriter w = main_header_bytes(0, 13, 0);
    uint16_t check = zok::main_header_check(w.data());
    // The check field itself is not covered ...
    w.bytes[0] ^= 0xFF;
    w.bytes[1] ^= 0xFF;
    EXPECT_EQ(zok::main_header_check(w.data()), check);
    // ... every byte from offset 2 to 12 is.
    for (size_t i = 2; i < 13; ++i) {
        // A fresh header each time, so a single byte differs. The change comes after the check was
        // patched in, so the field in v is stale; only the recomputed value is compared.
        ByteWriter v = main_header_bytes(0, 13, 0);
        v.bytes[i] ^= 0x40;
        EXPECT_NE(zok::main_header_check(v.data()), check) << i;
    }
}

// ---- file header ------------------------------------------------------------------

ByteWriter file_header_bytes(const std::string& name, uint16_t flags = 0x8000) {
    // Lays down the 32-byte fixed part and the name behind it, with the check left at zero. Both
    // length fields follow from the name: 12 letters give a header size of 44 and a name length of
    // 12. Tests that need a valid check use checked_file_header.
    ByteWriter w;
    w.u16(0).u8(0x74).u16(flags).u16(uint16_t(32 + name.size()));
    // Packed size at offset 7, unpacked size at 11, host at 15, data CRC at 16 and file time at
    // 20.
    w.u32(0x11223344).u32(0x55667788).u8(3).u32(0xDEADBEEF).u32(0x5A2B7C1D);
    // Version at offset 24, method at 25, name length at 26 and attributes at 28, which ends the
    // fixed part at 32.
    w.u8(20).u8(0x33).u16(uint16_t(name.size())).u32(0x00000021);
    w.text(name);
    return w;
}

TEST_F(FormatTest, test_file_header_fields_at_their_offsets) {
    ByteWriter w = file_header_bytes("DIR\\FILE.TXT", 0x80F6);
    zok::FileHeader f;
    // The check field is still zero and the read succeeds all the same: parsing does not verify
    // the check, so a caller has to compare it itself.
    ASSERT_TRUE(zok::read_file_header(w.data(), w.size(), &f));
    EXPECT_EQ(f.head.block_type, zok::block_file);
    EXPECT_EQ(f.head.block_flags, 0x80F6);
    EXPECT_EQ(f.head.header_size, 32 + 12);
    EXPECT_EQ(f.packed_size, 0x11223344u);
    EXPECT_EQ(f.unpacked_size, 0x55667788u);
    EXPECT_EQ(f.host_system, 3);
    EXPECT_EQ(f.data_crc, 0xDEADBEEFu);
    EXPECT_EQ(f.file_time, 0x5A2B7C1Du);
    EXPECT_EQ(f.version_needed, 20);
    EXPECT_EQ(f.method, 0x33);
    EXPECT_EQ(f.name_length, 12);
    EXPECT_EQ(f.attributes, 0x21u);

    uint8_t out[zok::file_header_size];
    zok::write_file_header(out, f);
    EXPECT_EQ(std::memcmp(out, w.data(), zok::file_header_size), 0);
}

TEST_F(FormatTest, test_file_header_check_covers_fixed_part_and_name) {
    std::string name = "SUB\\README.TXT";
    ByteWriter w = file_header_bytes(name);
    // Everything behind the check field counts: 30 fixed bytes and the 14 of this name. Leaving
    // out the last letter, as the second comparison does, has to give another value.
    uint16_t expected = low16_of_complemented_crc(w.data() + 2, w.size() - 2);
    EXPECT_EQ(zok::file_header_check(w.data(), w.data() + 32, name.size()), expected);
    EXPECT_NE(zok::file_header_check(w.data(), w.data() + 32, name.size() - 1), expected);
}

// The reader keeps at most file_name_kept bytes of the name and checks what
// it kept, so a writer's check over a longer name cannot match.
bool passes_as_a_reader_checks_it(const ByteWriter& w) {
    zok::FileHeader f;
    if (!zok::read_file_header(w.data(), w.size(), &f)) return false;
    // For a name of 80 bytes kept is 79, so the CRC here runs over 109 bytes while the stored
    // check was made over 110, and the two differ.
    size_t kept = f.name_length < zok::file_name_kept ? f.name_length : zok::file_name_kept;
    return zok::file_header_check(w.data(), w.data() + 32, kept) == f.head.header_check;
}

ByteWriter checked_file_header(const std::string& name) {
    ByteWriter w = file_header_bytes(name);
    // Covers the name to its full length, with no limit applied. That is what lets an overlong
    // name fail in passes_as_a_reader_checks_it.
    uint16_t check = low16_of_complemented_crc(w.data() + 2, w.size() - 2);
    w.bytes[0] = uint8_t(check);
    w.bytes[1] = uint8_t(check >> 8);
    return w;
}

TEST_F(FormatTest, test_name_of_79_bytes_passes_80_fails) {
    // One below the limit, exactly at it, one above and far above.
    EXPECT_TRUE(passes_as_a_reader_checks_it(checked_file_header(std::string(78, 'A'))));
    EXPECT_TRUE(passes_as_a_reader_checks_it(checked_file_header(std::string(79, 'A'))));
    EXPECT_FALSE(passes_as_a_reader_checks_it(checked_file_header(std::string(80, 'A'))));
    EXPECT_FALSE(passes_as_a_reader_checks_it(checked_file_header(std::string(200, 'A'))));
}

TEST_F(FormatTest, test_check_compares_only_low_16_bits) {
    ByteWriter w = checked_file_header("X");
    uint32_t full = ~zok::crc32_update(0xFFFFFFFFu, w.data() + 2, w.size() - 2);
    EXPECT_EQ(zok::file_header_check(w.data(), w.data() + 32, 1), uint16_t(full));
    // The stored field is 16 bits wide, so comparing it with the full 32-bit CRC would fail for
    // nearly every header; the value has to be narrowed first.
    EXPECT_EQ(zok::file_header_check(w.data(), w.data() + 32, 1), zok::get_le16(w.data()));
}

TEST_F(FormatTest, test_window_codes_refused_and_passed) {
    // The code sits in bits 5 to 7 of the flags, which gives eight values in steps of 0x20. Four
    // are refused; 0, 0xA0, 0xC0 and 0xE0 pass.
    for (uint16_t code = 0; code <= 0xE0; code += 0x20) {
        bool refused = code == 0x20 || code == 0x40 || code == 0x60 || code == 0x80;
        EXPECT_EQ(zok::window_code_refused(code), refused) << code;
        // Other bits do not change the verdict.
        EXPECT_EQ(zok::window_code_refused(uint16_t(code | 0x801F)), refused) << code;
    }
}

// ---- comment header ---------------------------------------------------------------

TEST_F(FormatTest, test_comment_header_fields_and_check) {
    ByteWriter w;
    // The header size counts the 5 text bytes as well as the 13 fixed ones. The text itself is not
    // laid down, because the reader needs only the fixed part and the header check ends there; the
    // text has a check of its own in the last field.
    w.u16(0).u8(0x75).u16(0).u16(13 + 5).u16(5).u8(20).u8(0x30).u16(0x9876);
    uint16_t check = low16_of_complemented_crc(w.data() + 2, 11);
    w.bytes[0] = uint8_t(check);
    w.bytes[1] = uint8_t(check >> 8);
    zok::CommentHeader c;
    ASSERT_TRUE(zok::read_comment_header(w.data(), w.size(), &c));
    EXPECT_EQ(c.head.block_type, zok::block_comment);
    EXPECT_EQ(c.head.header_size, 18);
    EXPECT_EQ(c.text_size, 5);
    EXPECT_EQ(c.version_needed, 20);
    EXPECT_EQ(c.method, zok::method_stored);
    EXPECT_EQ(c.text_check, 0x9876);
    EXPECT_EQ(zok::comment_header_check(w.data()), c.head.header_check);
    uint8_t out[zok::comment_header_size];
    zok::write_comment_header(out, c);
    EXPECT_EQ(std::memcmp(out, w.data(), zok::comment_header_size), 0);
}

// ---- authenticity -----------------------------------------------------------------

TEST_F(FormatTest, test_authenticity_header_fields_and_check) {
    ByteWriter w;
    // The header size includes the 305-byte record behind the 14 fixed bytes. The header check
    // covers only the 12 bytes from the block type on, and the record has its own CRC in the last
    // field.
    w.u16(0).u8(0x76).u16(0).u16(14 + 305).u8(20).u8(0x30).u8(20).u32(0xCAFEBABE);
    uint16_t check = low16_of_complemented_crc(w.data() + 2, 12);
    w.bytes[0] = uint8_t(check);
    w.bytes[1] = uint8_t(check >> 8);
    zok::AuthenticityHeader a;
    ASSERT_TRUE(zok::read_authenticity_header(w.data(), w.size(), &a));
    EXPECT_EQ(a.head.block_type, zok::block_authenticity);
    EXPECT_EQ(a.head.header_size, 14 + 305);
    EXPECT_EQ(a.version_needed, 20);
    EXPECT_EQ(a.method, 0x30);
    EXPECT_EQ(a.authenticity_version, zok::authenticity_scheme_version);
    EXPECT_EQ(a.record_crc, 0xCAFEBABEu);
    EXPECT_EQ(zok::authenticity_header_check(w.data()), a.head.header_check);
    uint8_t out[zok::authenticity_header_size];
    zok::write_authenticity_header(out, a);
    EXPECT_EQ(std::memcmp(out, w.data(), zok::authenticity_header_size), 0);
}

TEST_F(FormatTest, test_authenticity_record_fields_at_their_offsets) {
    std::vector<uint8_t> rec(zok::authenticity_record_size, 0);
    // The record is a date text of 31 bytes, the image CRC at 31, 30 unused bytes at 35, the
    // archive name in 80 bytes at 65 and the user name in 160 bytes at 145, together 305. The
    // texts are copied without a closing zero because the vector is already zeroed.
    std::memcpy(rec.data() + 0, "1995-03-01 12:00", 16);
    zok::put_le32(rec.data() + 31, 0x89ABCDEFu);
    for (size_t i = 0; i < 30; ++i) rec[35 + i] = uint8_t(0xE0 + i);
    std::memcpy(rec.data() + 65, "SETUP.EXE", 9);
    std::memcpy(rec.data() + 145, "A. User", 7);
    zok::AuthenticityRecord r;
    zok::read_authenticity_record(rec.data(), &r);
    EXPECT_STREQ(r.date_text, "1995-03-01 12:00");
    EXPECT_EQ(r.image_crc, 0x89ABCDEFu);
    EXPECT_EQ(r.unused[0], 0xE0);
    EXPECT_EQ(r.unused[29], 0xE0 + 29);
    EXPECT_STREQ(r.archive_name_text, "SETUP.EXE");
    EXPECT_STREQ(r.user_name_text, "A. User");
    // Filled with 0xAA so that any byte the writer leaves untouched shows up in the comparison of
    // the whole record.
    std::vector<uint8_t> out(zok::authenticity_record_size, 0xAA);
    zok::write_authenticity_record(out.data(), r);
    EXPECT_EQ(out, rec);
}

TEST_F(FormatTest, test_authenticity_text_without_zero_is_cut_at_its_last_byte) {
    std::vector<uint8_t> rec(zok::authenticity_record_size, 'x');
    zok::AuthenticityRecord r;
    zok::read_authenticity_record(rec.data(), &r);
    // No field contains a zero, so the reader puts one on each text's last byte: 31 bytes leave 30
    // characters, 80 leave 79 and 160 leave 159.
    EXPECT_EQ(std::strlen(r.date_text), 30u);
    EXPECT_EQ(std::strlen(r.archive_name_text), 79u);
    EXPECT_EQ(std::strlen(r.user_name_text), 159u);
    // image_crc and the unused bytes are taken as they are.
    EXPECT_EQ(r.image_crc, 0x78787878u);
    EXPECT_EQ(r.unused[0], 'x');
}

TEST_F(FormatTest, test_authenticity_text_keeps_bytes_behind_its_zero) {
    // A zero inside the field ends the text; the bytes behind it are kept
    // (they are part of what the record's CRC covers when written back).
    std::vector<uint8_t> rec(zok::authenticity_record_size, 'y');
    rec[5] = 0;
    zok::AuthenticityRecord r;
    zok::read_authenticity_record(rec.data(), &r);
    EXPECT_STREQ(r.date_text, "yyyyy");
    // The last byte of the field is still 'y': the cut is made only when a text has no zero of its
    // own.
    EXPECT_EQ(r.date_text[30], 'y');
}

// ---- volume names -------------------------------------------------------------

std::string next(std::string path, size_t capacity = 256) {
    // The buffer has room for the path even when the capacity under test is smaller, so the copy
    // below cannot overrun. next_volume_name is told the capacity under test, not the real size.
    std::vector<char> buffer(capacity > path.size() + 1 ? capacity : path.size() + 1, '\0');
    std::memcpy(buffer.data(), path.c_str(), path.size() + 1);
    if (!zok::next_volume_name(buffer.data(), capacity)) return "<false>";
    return buffer.data();
}

TEST_F(FormatTest, test_volume_names_of_a_self_extracting_set) {
    EXPECT_EQ(next("NAME.EXE"), "NAME.Z00");
    EXPECT_EQ(next("NAME.Z00"), "NAME.Z01");
    EXPECT_EQ(next("NAME.Z08"), "NAME.Z09");
    EXPECT_EQ(next("NAME.Z09"), "NAME.Z10");
    EXPECT_EQ(next("NAME.Z98"), "NAME.Z99");
    // After 99 the digits return to 00 and the character in front steps on: "Z" is 0x5A and "[" is
    // 0x5B.
    EXPECT_EQ(next("NAME.Z99"), "NAME.[00");
    EXPECT_EQ(next("NAME.ZOK"), "NAME.Z00");
}

TEST_F(FormatTest, test_volume_name_exe_in_any_case) {
    // "EXE" is replaced by a capital "Z00" whatever its case, while other extensions keep their
    // own first character, so "zok" gives a small "z".
    EXPECT_EQ(next("setup.exe"), "setup.Z00");
    EXPECT_EQ(next("setup.Exe"), "setup.Z00");
    EXPECT_EQ(next("setup.zok"), "setup.z00");
}

TEST_F(FormatTest, test_volume_name_carry_into_first_character) {
    // "9" goes straight to "A", although ";", "=" and "@" between them are also used as first
    // characters.
    EXPECT_EQ(next("A.999"), "A.A00"); // a "9" there becomes "A"
    EXPECT_EQ(next("A.099"), "A.100");
    EXPECT_EQ(next("A.a99"), "A.b00");
    EXPECT_EQ(next("A.}99"), "A.~00");
    EXPECT_EQ(next("A.~99"), "<false>"); // nothing follows "~"
    // The literal is split because a hex escape takes in every hex digit that follows, and the two
    // nines would become part of it.
    EXPECT_EQ(next("A.\xFE" "99"), "<false>");
}

TEST_F(FormatTest, test_volume_name_passes_over_characters_a_name_cannot_hold) {
    // Each row starts from a character whose direct successor is passed over. From "-" (0x2D) the
    // step skips 0x2E and 0x2F and lands on "0" (0x30). From "`" it skips all 26 small letters,
    // though a set that already counts in small letters goes through them, as "a99" to "b00"
    // shows.
    const struct {
        const char* volume;
        const char* following;
    } cases[] = {
        {"SET.[99", "SET.]00"}, // not "\": a separator
        {"set.z99", "set.{00"},
        {"set.{99", "set.}00"}, // not "|"
        {"SET.`99", "SET.{00"}, // not "a": SET.A00 to a system that ignores case
        {"A.!99", "A.#00"},     // not '"'
        {"A.)99", "A.+00"},     // not "*"
        {"A.-99", "A.000"},     // neither "." nor "/"
        {"A.;99", "A.=00"},     // not "<"
        {"A.=99", "A.@00"},     // neither ">" nor "?"
    };
    for (const auto& c : cases) EXPECT_EQ(next(c.volume), c.following) << c.volume;
}

TEST_F(FormatTest, test_volume_name_extension_rules) {
    // Counting needs digits in both the second and third place. Otherwise only the first character
    // is kept and "00" follows, so one digit, as in "Z0A" or "ZA1", is not enough.
    EXPECT_EQ(next("NAME.TXT"), "NAME.T00");
    EXPECT_EQ(next("NAME.Z0A"), "NAME.Z00");
    EXPECT_EQ(next("NAME.ZA1"), "NAME.Z00");
    EXPECT_EQ(next("NAME.TAR"), "NAME.T00");
    EXPECT_EQ(next("NAME.DATA"), "NAME.D00");  // longer: cut behind the "00"
    EXPECT_EQ(next("NAME.Z011"), "NAME.Z021"); // digits in place: only they count
    EXPECT_EQ(next("NAME.Z"), "NAME.Z00");     // shorter: filled up
    EXPECT_EQ(next("NAME.Z1"), "NAME.Z00");
    EXPECT_EQ(next("NAME.EXEC"), "NAME.E00"); // not "EXE"
}

TEST_F(FormatTest, test_volume_name_without_dot_gets_z00) {
    // Without a dot in the last component ".Z00" is appended. A dot with nothing behind it is
    // reused, so "setup." does not get a second one.
    EXPECT_EQ(next("setup"), "setup.Z00");
    EXPECT_EQ(next("setup.Z00"), "setup.Z01");
    EXPECT_EQ(next("dir.d/setup"), "dir.d/setup.Z00"); // a dot in a directory does not count
    EXPECT_EQ(next("./setup"), "./setup.Z00");
    EXPECT_EQ(next("setup."), "setup.Z00");
    EXPECT_EQ(next(""), ".Z00");
}

TEST_F(FormatTest, test_volume_name_last_dot_of_last_component) {
    EXPECT_EQ(next("/tmp/x.y/archive.tar.exe"), "/tmp/x.y/archive.tar.Z00");
    // The directory carries the same extension and has to stay as it is; only the part behind the
    // last slash is counted on.
    EXPECT_EQ(next("/tmp/x.Z05/archive.Z05"), "/tmp/x.Z05/archive.Z06");
    EXPECT_EQ(next("a.b/c"), "a.b/c.Z00");
}

TEST_F(FormatTest, test_volume_name_that_does_not_fit_is_left_unchanged) {
    // "setup" (6 bytes with zero) needs 10 for "setup.Z00".
    char buffer[16] = "setup";
    // The array really has 16 bytes, so a write made before the size test would show in the text
    // instead of overrunning. The capacity counts the closing zero: 9 characters need 10 bytes.
    EXPECT_FALSE(zok::next_volume_name(buffer, 9));
    EXPECT_STREQ(buffer, "setup");
    EXPECT_TRUE(zok::next_volume_name(buffer, 10));
    EXPECT_STREQ(buffer, "setup.Z00");

    char shorter[16] = "a.Z";
    EXPECT_FALSE(zok::next_volume_name(shorter, 5));
    EXPECT_STREQ(shorter, "a.Z");
    EXPECT_TRUE(zok::next_volume_name(shorter, 6));
    EXPECT_STREQ(shorter, "a.Z00");

    char same[16] = "a.EXE";
    // The new name is as long as the old one, so a buffer that just holds "a.EXE" and its zero is
    // enough.
    EXPECT_TRUE(zok::next_volume_name(same, 6));
    EXPECT_STREQ(same, "a.Z00");
}

TEST_F(FormatTest, test_volume_names_of_long_sets_are_names_every_system_holds) {
    const struct {
        const char* first;
        size_t volumes;  // after the first
        const char* hundred_and_first;
    } sets[] = {{"SET.EXE", 900, "SET.[00"}, {"set.zok", 400, "set.{00"}};
    for (const auto& set : sets) {
        char path[32];
        std::strcpy(path, set.first);
        std::vector<std::string> seen;
        // The bound of 5000 ends the loop even if the names were to run in a circle; the count
        // below then fails.
        while (seen.size() < 5000 && zok::next_volume_name(path, sizeof path)) {
            // No name Windows refuses, and none that a system ignoring letter
            // case would take for an earlier one.
            EXPECT_FALSE(zok::dos_name_has_component_windows_refuses(path)) << path;
            // Kept in capitals, so that two names differing only in case become equal and are
            // found as duplicates below.
            seen.push_back(zok::ascii_upper_copy(path));
        }
        EXPECT_EQ(seen.size(), set.volumes) << set.first;
        ASSERT_GT(seen.size(), 100u);
        // Index 100 is the first name after the carry, as indexes 0 to 99 hold the endings 00 to
        // 99. This has to be looked up before the sort, which destroys the order of the volumes.
        EXPECT_EQ(seen[100], zok::ascii_upper_copy(set.hundred_and_first));
        std::sort(seen.begin(), seen.end());
        // Sorting brings equal names next to each other, so finding no equal neighbours means that
        // no name came twice.
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << set.first;
    }
}

} // namespace
