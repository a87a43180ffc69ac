// writer_test.cpp - the bytes the archive writer produces, read back field by
// field.
//
// Header checks are recomputed here straight from crc32_update over the
// covered offsets rather than through the format's check helpers, so a writer
// that covers the wrong bytes cannot agree with itself. The data CRC is
// pinned to a known value of the standard CRC-32.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/format.h"
#include "platform/file.h"
#include "tests/support/files.h"
#include "write/writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The range runs from from up to but not including to; callers start it two bytes into a header,
// since the check field itself is not covered. The name bytes are fed into the same running CRC,
// as if they followed directly, and the low 16 bits of the complement are the check. With the
// default name_size of 0 the second update adds nothing.
uint16_t check_over(const Bytes& b, size_t from, size_t to, size_t name_at = 0,
                    size_t name_size = 0) {
    uint32_t v = zok::crc32_update(0xFFFFFFFFu, b.data() + from, to - from);
    v = zok::crc32_update(v, b.data() + name_at, name_size);
    return uint16_t(~v);
}

// There is no bounds check: at + size must lie inside b, so the tests compare header sizes before
// or beside the texts they read.
std::string text_at(const Bytes& b, size_t at, size_t size) {
    return std::string(reinterpret_cast<const char*>(b.data()) + at, size);
}

// Leaves the other fields at their defaults, which the tests below depend on: method 0x30, version
// 20 and no flags beyond 0x8000.
zok::write::Entry file_entry(const std::string& name) {
    zok::write::Entry e;
    e.name = name;
    return e;
}

// Walks the archive front to back, taking each offset from the sizes before it: marker 0 to 7,
// main header 7 to 20, comment 20 to 41, directory 41 to 77, file header 77 to 119, data 119 to
// 124. A size that is off by one therefore makes the later checks fail as well.
TEST(Writer, SmallArchiveFieldByField) {
    zok::write::ArchiveOptions options;
    options.comment = "Hi there";
    zok::write::Entry dir = file_entry("DOCS");
    dir.attributes = 0x10;
    dir.file_time = 0x5A8B6C21;
    zok::write::Entry file = file_entry("DOCS\\A.TXT");
    file.attributes = 0x21;
    file.file_time = 0x5A8B6C22;
    file.host_system = 3;
    // The directory is given data on purpose; its packed size of 0 and the file header found right
    // behind its name show that the text was dropped.
    Bytes b = zok::write::build_archive(options, {{dir, "ignored: directories hold no data"},
                                           {file, "hello"}});

    ASSERT_GE(b.size(), zok::marker_size);
    EXPECT_TRUE(zok::is_marker(b.data()));

    zok::MainHeader main;
    ASSERT_TRUE(zok::read_main_header(b.data() + 7, b.size() - 7, &main));
    EXPECT_EQ(main.head.block_type, 0x73);
    EXPECT_EQ(main.head.block_flags, 0x02);
    // The main header's size takes in the comment block: 13 bytes of its own, 13 of comment header
    // and 8 of text make 34, so the first entry starts at 7 + 34 = 41.
    EXPECT_EQ(main.head.header_size, 13 + 13 + 8);
    EXPECT_EQ(main.authenticity_position, 0u);
    // Although the header size is 34, the check stops after the 13 fixed bytes, covering offsets 9
    // to 20. The comment block is left to its own two checks, one over its header and one over its
    // text.
    EXPECT_EQ(main.head.header_check, check_over(b, 7 + 2, 7 + 13));

    const size_t comment_at = 7 + 13;
    zok::CommentHeader comment;
    ASSERT_TRUE(zok::read_comment_header(b.data() + comment_at, b.size() - comment_at, &comment));
    EXPECT_EQ(comment.head.block_type, 0x75);
    EXPECT_EQ(comment.head.header_size, 13 + 8);
    EXPECT_EQ(comment.text_size, 8);
    EXPECT_EQ(comment.version_needed, 20);
    EXPECT_EQ(comment.method, 0x30);
    EXPECT_EQ(comment.head.header_check, check_over(b, comment_at + 2, comment_at + 13));
    EXPECT_EQ(comment.text_check, check_over(b, comment_at + 13, comment_at + 21));
    EXPECT_EQ(text_at(b, comment_at + 13, 8), "Hi there");

    // The directory: no data, the next header follows right behind its name.
    const size_t dir_at = 7 + main.head.header_size;
    zok::FileHeader h;
    ASSERT_TRUE(zok::read_file_header(b.data() + dir_at, b.size() - dir_at, &h));
    EXPECT_EQ(h.head.block_type, 0x74);
    EXPECT_EQ(h.head.block_flags, 0x8000);
    EXPECT_EQ(h.head.header_size, 32 + 4);
    EXPECT_EQ(h.packed_size, 0u);
    EXPECT_EQ(h.unpacked_size, 0u);
    EXPECT_EQ(h.data_crc, 0u); // complemented CRC of nothing
    EXPECT_EQ(h.attributes, 0x10u);
    EXPECT_EQ(h.file_time, 0x5A8B6C21u);
    // The name lies directly behind the 32 fixed bytes, so the two ranges, 43 to 73 and 73 to 77,
    // join into one run.
    EXPECT_EQ(h.head.header_check, check_over(b, dir_at + 2, dir_at + 32, dir_at + 32, 4));
    EXPECT_EQ(text_at(b, dir_at + 32, 4), "DOCS");

    const size_t file_at = dir_at + 36;
    ASSERT_TRUE(zok::read_file_header(b.data() + file_at, b.size() - file_at, &h));
    EXPECT_EQ(h.head.block_flags, 0x8000);
    EXPECT_EQ(h.head.header_size, 32 + 10);
    EXPECT_EQ(h.packed_size, 5u);
    EXPECT_EQ(h.unpacked_size, 5u);
    EXPECT_EQ(h.host_system, 3);
    EXPECT_EQ(h.data_crc, 0x3610A686u); // CRC-32 of "hello"
    EXPECT_EQ(h.file_time, 0x5A8B6C22u);
    EXPECT_EQ(h.version_needed, 20);
    EXPECT_EQ(h.method, 0x30);
    EXPECT_EQ(h.name_length, 10);
    EXPECT_EQ(h.attributes, 0x21u);
    EXPECT_EQ(h.head.header_check, check_over(b, file_at + 2, file_at + 32, file_at + 32, 10));
    EXPECT_EQ(text_at(b, file_at + 32, 10), "DOCS\\A.TXT");
    // 77 + 42 + 5 is 124, the end of the buffer: the writer puts no closing block behind the last
    // entry.
    EXPECT_EQ(zok::next_block_position(uint32_t(file_at), h.head, h.packed_size), b.size());
    EXPECT_EQ(text_at(b, file_at + 42, 5), "hello");
}

// The flags word is put together from the comment, solid and extra bits, and the extra bits pass
// through unmasked: 0x4001 with solid's 0x08 gives 0x4009. Each case has one small entry, so there
// is a header behind the main one to look for.
TEST(Writer, MainHeaderOptions) {
    struct Case {
        const char* what;
        bool solid;
        uint16_t extra;
        uint32_t authenticity_position;
        uint16_t flags;
    };
    const Case cases[] = {
        {"plain", false, 0, 0, 0x00},
        {"solid", true, 0, 0, 0x08},
        {"authenticity", false, 0x20, 0x1234, 0x20},
        {"position without flag", false, 0, 0x1234, 0x00},
        {"solid and unknown bits", true, 0x4001, 0, 0x4009},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zok::write::ArchiveOptions options;
        options.solid = c.solid;
        options.extra_main_flags = c.extra;
        options.authenticity_position = c.authenticity_position;
        Bytes b = zok::write::build_archive(options, {{file_entry("X"), "x"}});
        zok::MainHeader main;
        ASSERT_TRUE(zok::read_main_header(b.data() + 7, b.size() - 7, &main));
        EXPECT_EQ(main.head.block_flags, c.flags);
        EXPECT_EQ(main.head.header_size, 13); // no comment: no comment block
        // The position is stored as given even where flag 0x20 is not set, as the case without the
        // flag shows.
        EXPECT_EQ(main.authenticity_position, c.authenticity_position);
        EXPECT_EQ(main.head.header_check, check_over(b, 9, 20));
        EXPECT_EQ(b[20 + 2], 0x74); // the first file header follows at once
    }
}

TEST(Writer, CorruptChecksDifferFromTheRightOnes) {
    zok::write::ArchiveOptions options;
    options.comment = "c";
    options.corrupt_main_check = true;
    options.corrupt_comment_check = true;
    zok::write::Entry e = file_entry("F");
    e.corrupt_header_check = true;
    Bytes b = zok::write::build_archive(options, {{e, "data"}});
    EXPECT_NE(zok::get_le16(b.data() + 7), check_over(b, 9, 20));
    EXPECT_NE(zok::get_le16(b.data() + 20), check_over(b, 22, 33));
    // The one-byte comment text ends at 7 + 13 + 13 + 1 = 34, where the file header begins; its
    // name is the single byte at 34 + 32 = 66.
    const size_t at = 7 + 13 + 13 + 1;
    EXPECT_NE(zok::get_le16(b.data() + at), check_over(b, at + 2, at + 32, at + 32, 1));
    // Only the checks are wrong: the comment's text check still holds.
    EXPECT_EQ(zok::get_le16(b.data() + 20 + 11), check_over(b, 33, 34));
}

// Overridden fields go into the header as given while the packed size still follows the real data:
// 3 bytes stored against 1,000,000 declared. The extra flags are added to the 0x8000 the writer
// sets itself, and the tail counts towards the header size, 32 + 4 + 5 = 41, so the data starts at
// 61.
TEST(Writer, EntryCraftingFields) {
    zok::write::Entry e = file_entry("NAME");
    e.override_unpacked_size = true;
    e.unpacked_size = 1000000;
    e.override_data_crc = true;
    e.data_crc = 0xDEADBEEF;
    e.header_tail = "TAIL!";
    e.extra_flags = 0x04 | 0xE0;
    e.method = 0x33;
    e.version_needed = 29;
    Bytes b = zok::write::build_archive({}, {{e, "abc"}});
    const size_t at = 20;
    zok::FileHeader h;
    ASSERT_TRUE(zok::read_file_header(b.data() + at, b.size() - at, &h));
    EXPECT_EQ(h.head.block_flags, 0x8000 | 0x04 | 0xE0);
    EXPECT_EQ(h.head.header_size, 32 + 4 + 5);
    EXPECT_EQ(h.packed_size, 3u);
    EXPECT_EQ(h.unpacked_size, 1000000u);
    EXPECT_EQ(h.data_crc, 0xDEADBEEFu);
    EXPECT_EQ(h.method, 0x33);
    EXPECT_EQ(h.version_needed, 29);
    // The check covers the name, not the tail behind it.
    EXPECT_EQ(h.head.header_check, check_over(b, at + 2, at + 32, at + 32, 4));
    EXPECT_EQ(text_at(b, at + 36, 5), "TAIL!");
    EXPECT_EQ(text_at(b, at + 41, 3), "abc");
    EXPECT_EQ(b.size(), at + 41 + 3);
}

// At 79 bytes the stored check and the one over the first 79 bytes cover the same range and agree.
// At 80 the stored check includes one more N, so a reader that keeps only 79 bytes arrives at
// another value.
TEST(Writer, LongNamesAreCheckedOverAllTheirBytes) {
    for (size_t length : {size_t(79), size_t(80)}) {
        SCOPED_TRACE(length);
        Bytes b = zok::write::build_archive({}, {{file_entry(std::string(length, 'N')), ""}});
        const size_t at = 20;
        const uint16_t stored = zok::get_le16(b.data() + at);
        EXPECT_EQ(stored, check_over(b, at + 2, at + 32, at + 32, length));
        // What a reader computes over the 79 bytes it keeps.
        const uint16_t kept = check_over(b, at + 2, at + 32, at + 32, 79);
        if (length == 79)
            EXPECT_EQ(stored, kept);
        else
            EXPECT_NE(stored, kept);
    }
}

// The header size is the 7-byte block head plus the body. With flag 0x8000 the data length takes
// the first four body bytes, and a shorter body grows to hold it: six bytes of body give 13, with
// XY kept at offset 11, and an empty body gives 11. Without the flag the two bytes stay as they
// are, giving 9.
TEST(Writer, RawBlocks) {
    struct Case {
        const char* what;
        uint16_t flags;
        std::string body;
        std::string data;
        uint16_t header_size;
        uint32_t extra_size; // the field at offset 7 when has_extra_size
    };
    const Case cases[] = {
        {"extra size replaces the first body bytes", 0x8000, std::string("\xff\xff\xff\xffXY", 6),
         "DATA", 13, 4},
        {"extra size with a short body", 0x8001, "", "12345", 11, 5},
        {"no extra size", 0x0001, "XY", "", 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b;
        zok::write::ArchiveWriter w;
        w.out.memory = &b;
        zok::write::writer_begin(&w, {});
        const uint32_t at = w.out.position;
        zok::write::writer_add_raw_block(&w, 0x7A, c.flags, c.body, c.data);
        ASSERT_FALSE(w.out.failed);
        zok::BlockHead head;
        ASSERT_TRUE(zok::read_block_head(b.data() + at, b.size() - at, &head));
        EXPECT_EQ(head.block_type, 0x7A);
        EXPECT_EQ(head.block_flags, c.flags);
        EXPECT_EQ(head.header_size, c.header_size);
        // The check covers the whole header, body and size field included, unlike a file header's,
        // which leaves out the tail.
        EXPECT_EQ(head.header_check, check_over(b, at + 2, at + c.header_size));
        uint32_t extra = (c.flags & 0x8000) ? zok::get_le32(b.data() + at + 7) : 0;
        EXPECT_EQ(extra, c.extra_size);
        EXPECT_EQ(zok::next_block_position(at, head, extra), b.size());
        EXPECT_EQ(text_at(b, at + c.header_size, c.data.size()), c.data);

        // The same block is written again with its check spoiled. It starts where the first one
        // ends, and as its contents are identical, a right check would equal the first block's.
        zok::write::writer_add_raw_block(&w, 0x7A, c.flags, c.body, c.data, true);
        EXPECT_NE(zok::get_le16(b.data() + at + c.header_size + c.data.size()),
                  head.header_check);
    }
}

// The same archive, written to a file behind a stub with the entries
// streamed from files, must equal the one built in memory.
TEST(Writer, FileOutputMatchesMemoryOutput) {
    testing_support::TempDir dir;
    std::string big;
    // Without the i / 300 term the bytes would repeat every 256, and pieces of a round size could
    // change places unnoticed.
    for (size_t i = 0; i < 200000; ++i) big += char((i * 7 + i / 300) & 0xFF); // several pieces
    const std::string stub = "STUB-BYTES";
    testing_support::write_file(dir / "big", big);
    testing_support::write_file(dir / "empty", "");

    zok::write::ArchiveOptions options;
    options.comment = "comment";
    zok::write::Entry big_entry = file_entry("BIG");
    big_entry.file_time = 0x12345678;
    zok::write::Entry empty_entry = file_entry("SUB\\EMPTY");
    zok::write::Entry dir_entry = file_entry("SUB");
    dir_entry.attributes = 0x10;

    // The vector already holds the stub when the writer gets it, and the archive must start behind
    // those 10 bytes, putting the main header at 17.
    Bytes expected(stub.begin(), stub.end());
    {
        zok::write::ArchiveWriter w;
        w.out.memory = &expected;
        zok::write::writer_begin(&w, options);
        EXPECT_EQ(w.archive_start, stub.size());
        EXPECT_EQ(w.main_header_at, stub.size() + 7);
        zok::write::writer_add_entry(&w, big_entry, big);
        zok::write::writer_add_entry(&w, dir_entry, "");
        zok::write::writer_add_entry(&w, empty_entry, "");
        ASSERT_FALSE(w.out.failed);
    }

    const std::string out_path = dir / "out.zok";
    platform::File out;
    ASSERT_EQ(platform::file_create(out_path.c_str(), 0, &out), platform::IoStatus::ok);
    zok::write::ArchiveWriter w;
    w.out.file = out;
    // For a file the stub goes through the writer itself, before writer_begin, so that the
    // position has reached 10 when the archive start is taken.
    zok::write::writer_append(&w, stub.data(), stub.size());
    zok::write::writer_begin(&w, options);
    EXPECT_EQ(w.archive_start, stub.size());
    // The order must be that of the entries added in memory above, or the two archives differ.
    for (auto [entry, path] : {std::pair{big_entry, dir / "big"}, std::pair{dir_entry, dir / "big"},
                               std::pair{empty_entry, dir / "empty"}}) {
        platform::File in;
        // A directory entry must read nothing, even from a file with data.
        ASSERT_EQ(platform::file_open_read(path.c_str(), &in), platform::IoStatus::ok);
        EXPECT_TRUE(zok::write::writer_add_entry_from_file(&w, entry, in));
        platform::file_close(&in);
    }
    EXPECT_FALSE(w.out.failed);
    EXPECT_EQ(w.out.position, expected.size());
    // Closed through the writer's copy of the handle, once, and before the file is read back.
    platform::file_close(&w.out.file);
    const std::string written = testing_support::read_file(out_path);
    EXPECT_TRUE(written == std::string(expected.begin(), expected.end()));
}

// The return value tells only whether the input could be read, while w.out.failed also records
// output errors and the limit. A caller has to look at both.
TEST(Writer, InputAndOutputFailuresAreReported) {
    testing_support::TempDir dir;
    testing_support::write_file(dir / "in", "some data");

    // Reading through a write-only handle fails: an input error, false.
    {
        Bytes b;
        zok::write::ArchiveWriter w;
        // Output goes to memory here, so the input handle is what makes the call fail.
        w.out.memory = &b;
        zok::write::writer_begin(&w, {});
        platform::File in;
        ASSERT_EQ(platform::file_create((dir / "wo").c_str(), 0, &in), platform::IoStatus::ok);
        EXPECT_FALSE(zok::write::writer_add_entry_from_file(&w, file_entry("D"), in));
        platform::file_close(&in);
        EXPECT_TRUE(w.out.failed);
        EXPECT_NE(w.out.status, platform::IoStatus::ok);
    }
    // Writing through a read-only handle fails: an output error, true.
    {
        platform::File out;
        ASSERT_EQ(platform::file_open_read((dir / "in").c_str(), &out), platform::IoStatus::ok);
        zok::write::ArchiveWriter w;
        w.out.file = out;
        // The marker and main header are already too much for a read-only handle, so the writer
        // has failed before an entry is added; the call below still returns true, its input being
        // sound.
        zok::write::writer_begin(&w, {});
        EXPECT_TRUE(w.out.failed);
        EXPECT_NE(w.out.status, platform::IoStatus::ok);
        platform::File in;
        ASSERT_EQ(platform::file_open_read((dir / "in").c_str(), &in), platform::IoStatus::ok);
        EXPECT_TRUE(zok::write::writer_add_entry_from_file(&w, file_entry("F"), in));
        platform::file_close(&in);
        platform::file_close(&out);
    }
    // Passing the 32-bit position limit is a limit, not an I/O error: the
    // status stays ok and nothing is written.
    {
        platform::File out;
        ASSERT_EQ(platform::file_create((dir / "limit").c_str(), 0, &out), platform::IoStatus::ok);
        zok::write::ArchiveWriter w;
        w.out.file = out;
        // Set by hand to avoid writing 4 GiB: 0xFFFFFFF0 plus 32 bytes passes 0xFFFFFFFF by 17.
        w.out.position = 0xFFFFFFF0u;
        const char bytes[32] = {};
        zok::write::writer_append(&w, bytes, sizeof bytes);
        EXPECT_TRUE(w.out.failed);
        EXPECT_EQ(w.out.status, platform::IoStatus::ok);
        // Starts at 1 so that the 0 expected below has to come from file_size.
        uint64_t size = 1;
        EXPECT_EQ(platform::file_size(out, &size), platform::IoStatus::ok);
        EXPECT_EQ(size, 0u);
        platform::file_close(&out);
    }
}

// A patch must leave the append position alone: after XY replaces the bytes at 1 and 2, gh still
// lands at 6, giving aXYdefgh. The second patch would cover 7 to 9 of an 8-byte output, so it is
// refused whole, and the h at 7 stays too.
TEST(Writer, PatchRewritesInPlaceAndKeepsAppending) {
    testing_support::TempDir dir;
    platform::File out;
    ASSERT_EQ(platform::file_create((dir / "p").c_str(), 0, &out), platform::IoStatus::ok);
    zok::write::ArchiveWriter w;
    w.out.file = out;
    zok::write::writer_append(&w, "abcdef", 6);
    zok::write::writer_patch(&w, 1, "XY", 2);
    zok::write::writer_append(&w, "gh", 2);
    EXPECT_FALSE(w.out.failed);
    zok::write::writer_patch(&w, 7, "ZZ", 2); // reaches past what was written
    EXPECT_TRUE(w.out.failed);
    platform::file_close(&out);
    EXPECT_EQ(testing_support::read_file(dir / "p"), "aXYdefgh");
}

} // namespace
