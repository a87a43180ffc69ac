// entry_reader_test.cpp - the comment under each program's rules and an
// entry's data, read from archives built byte by byte in memory.
#include "archive/entry_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "archive/cipher.h"
#include "archive/crc32.h"
#include "archive/format.h"
#include "pack/pack.h"

namespace {

using Bytes = std::vector<uint8_t>;

void append(Bytes* out, const uint8_t* p, size_t n) { out->insert(out->end(), p, p + n); }
void append(Bytes* out, const std::string& s) {
    append(out, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

uint32_t crc_of(const std::string& s) {
    return ~zok::crc32_update(0xFFFFFFFFu, s.data(), s.size());
}

// How a comment block is laid down.
struct CommentLayout {
    std::string text = "Hello, comment";
    bool packed = false;
    uint8_t version = 20;
    int header_size_delta = 0;  // added to the true header_size
    int text_size_delta = 0;    // added to the true text_size
    bool break_check = false;
    bool break_text_check = false;
    bool block_in_front = false;  // another block between the main header and the comment
};

Bytes packed_bytes(const std::string& text) {
    auto packer = std::make_unique<zok::pack::Packer>();
    std::vector<uint8_t> out;
    zok::pack::PackOptions options;
    EXPECT_TRUE(zok::pack::pack_item(packer.get(), reinterpret_cast<const uint8_t*>(text.data()),
                                     text.size(), false, options, &out));
    return out;
}

// A main header (with a comment laid down as layout says, when one is given)
// and the blocks behind it.
Bytes archive_with(const CommentLayout* layout, const Bytes& behind = {}) {
    Bytes image(zok::marker_size);
    zok::make_marker(image.data());
    zok::MainHeader main;
    main.head.block_type = zok::block_main;
    main.head.header_size = zok::main_header_size;
    main.head.block_flags = layout ? zok::main_has_comment : 0;
    uint8_t m[zok::main_header_size];
    zok::write_main_header(m, main);
    main.head.header_check = zok::main_header_check(m);
    zok::write_main_header(m, main);
    append(&image, m, sizeof m);
    if (layout) {
        if (layout->block_in_front) {
            // A block of another type, 20 bytes long, that the stepping passes over.
            zok::BlockHead other;
            other.block_type = 0x7A;
            other.header_size = 20;
            uint8_t h[20] = {};
            zok::write_block_head(h, other);
            append(&image, h, sizeof h);
        }
        Bytes data = layout->packed ? packed_bytes(layout->text)
                                    : Bytes(layout->text.begin(), layout->text.end());
        zok::CommentHeader c;
        c.head.block_type = zok::block_comment;
        c.head.header_size = uint16_t(zok::comment_header_size + data.size() + layout->header_size_delta);
        c.text_size = uint16_t(layout->text.size() + layout->text_size_delta);
        c.version_needed = layout->version;
        c.method = layout->packed ? '3' : zok::method_stored;
        c.text_check = uint16_t(crc_of(layout->text) ^ (layout->break_text_check ? 1 : 0));
        uint8_t h[zok::comment_header_size];
        zok::write_comment_header(h, c);
        c.head.header_check = uint16_t(zok::comment_header_check(h) ^ (layout->break_check ? 1 : 0));
        zok::write_comment_header(h, c);
        append(&image, h, sizeof h);
        append(&image, data.data(), data.size());
    }
    image.insert(image.end(), behind.begin(), behind.end());
    return image;
}

// A file entry: header, name, data as stored.
Bytes file_block(const std::string& name, const Bytes& data, uint32_t unpacked_size, uint32_t crc,
                 uint16_t flags = 0) {
    zok::FileHeader f;
    f.head.block_type = zok::block_file;
    f.head.block_flags = flags;
    f.head.header_size = uint16_t(zok::file_header_size + name.size());
    f.packed_size = uint32_t(data.size());
    f.unpacked_size = unpacked_size;
    f.data_crc = crc;
    f.version_needed = zok::format_version;
    f.method = zok::method_stored;
    f.name_length = uint16_t(name.size());
    uint8_t h[zok::file_header_size];
    zok::write_file_header(h, f);
    f.head.header_check =
        zok::file_header_check(h, reinterpret_cast<const uint8_t*>(name.data()), name.size());
    zok::write_file_header(h, f);
    Bytes out;
    append(&out, h, sizeof h);
    append(&out, name);
    append(&out, data.data(), data.size());
    return out;
}

struct Reading {
    zok::MemoryBytes bytes;
    zok::ArchiveReader reader;
    std::unique_ptr<zok::Workspace> work{new zok::Workspace()};
    explicit Reading(const Bytes& image) : bytes{image.data(), image.size()} {
        reader.source = zok::memory_source(&bytes);
        EXPECT_EQ(zok::begin_volume(reader, 0), zok::ReadStatus::ok);
    }
};

const zok::CommentRules stub_rules = {zok::CommentPlace::behind_main_header,
                                      zok::CommentLength::text_size,
                                      zok::CommentVersions::current_only};
const zok::CommentRules installer_rules = {zok::CommentPlace::first_comment_block,
                                           zok::CommentLength::header_size,
                                           zok::CommentVersions::packed_from_15};
const zok::CommentRules zok_rules = {zok::CommentPlace::behind_main_header,
                                     zok::CommentLength::header_size_exact,
                                     zok::CommentVersions::any};

TEST(ReadComment, EachProgramsRulesOnOneTableOfComments) {
    using O = zok::CommentOutcome;
    struct Case {
        const char* what;
        CommentLayout layout;
        O stub, installer, zok;
    };
    CommentLayout plain, packed, v15_stored, v15_packed, v14_packed, broken, text_broken, behind,
        long_text_size, short_text_size, header_too_small;
    packed.packed = true;
    v15_stored.version = 15;
    v15_packed.version = 15;
    v15_packed.packed = true;
    v14_packed.version = 14;
    v14_packed.packed = true;
    broken.break_check = true;
    text_broken.break_text_check = true;
    behind.block_in_front = true;
    // text_size claims more than header_size holds, and less.
    long_text_size.text_size_delta = 5;
    short_text_size.text_size_delta = -5;
    header_too_small.header_size_delta = -int(plain.text.size()) - 3;
    const Case cases[] = {
        {"stored", plain, O::ok, O::ok, O::ok},
        {"packed", packed, O::ok, O::ok, O::ok},
        {"stored, version 15", v15_stored, O::other_version, O::ok, O::ok},
        {"packed, version 15", v15_packed, O::other_version, O::ok, O::ok},
        {"packed, version 14", v14_packed, O::other_version, O::other_version, O::ok},
        {"header check broken", broken, O::broken_header, O::broken_header, O::broken_header},
        {"text check broken", text_broken, O::text_failed, O::text_failed, O::text_failed},
        // Only the installer steps over blocks to its comment; the others
        // read the other block's bytes as the comment header.
        {"another block in front", behind, O::broken_header, O::ok, O::broken_header},
        // The stub reads text_size bytes, the installer what header_size
        // leaves, zok wants both to agree.
        {"text_size too long", long_text_size, O::text_failed, O::ok, O::text_failed},
        {"text_size too short", short_text_size, O::text_failed, O::ok, O::text_failed},
        {"header_size below the header", header_too_small, O::ok, O::text_failed, O::broken_header},
    };
    // Bytes behind the comment, so that a reader that takes too many has
    // them to take.
    const Bytes behind_comment(8, 0xEE);
    for (const Case& c : cases) {
        Bytes image = archive_with(&c.layout, behind_comment);
        const zok::CommentRules* rules[] = {&stub_rules, &installer_rules, &zok_rules};
        const O expected[] = {c.stub, c.installer, c.zok};
        for (int k = 0; k < 3; ++k) {
            Reading r(image);
            zok::CommentResult result = zok::read_comment(r.reader, *rules[k], *r.work);
            EXPECT_EQ(int(result.outcome), int(expected[k])) << c.what << ", rules " << k;
            if (result.outcome == O::ok) {
                std::string text(reinterpret_cast<const char*>(zok::item_start(*r.work)), result.length);
                // zok's text is cut at text_size; the others' as read.
                if (k == 2 || c.layout.text_size_delta == 0) {
                    EXPECT_EQ(text.substr(0, c.layout.text.size()), c.layout.text) << c.what << ", " << k;
                }
            }
        }
    }
}

// A packed comment whose last match reaches past text_size: the text is
// text_size bytes under every program's rules, so no caller reads past the
// window, even when the match runs on past its end.
TEST(ReadComment, APackedTextIsNeverLongerThanTextSize) {
    for (int text_size : {100, 65000, 65535}) {
        CommentLayout layout;
        layout.packed = true;
        // A run of one byte packs into long matches; packed whole, the
        // stream asked for fewer bytes ends inside one of them.
        layout.text = std::string(65535 + 300, 'A');
        layout.text_size_delta = text_size - int(layout.text.size());
        Bytes image = archive_with(&layout);
        for (const zok::CommentRules* rules : {&stub_rules, &installer_rules, &zok_rules}) {
            Reading r(image);
            zok::CommentResult result = zok::read_comment(r.reader, *rules, *r.work);
            ASSERT_NE(result.outcome, zok::CommentOutcome::read_failed);
            EXPECT_LE(result.length, uint32_t(text_size)) << text_size;
        }
    }
}

TEST(ReadComment, NoneWithoutTheFlagAndAReadFailureSaysWhichRead) {
    Bytes image = archive_with(nullptr);
    Reading none(image);
    EXPECT_EQ(zok::read_comment(none.reader, stub_rules, *none.work).outcome, zok::CommentOutcome::none);

    // A source that fails every read from the comment's text on.
    CommentLayout layout;
    Bytes with = archive_with(&layout);
    Reading r(with);
    struct Failing {
        zok::ByteSource inner;
        uint64_t fail_from;
    } failing{r.reader.source, zok::marker_size + zok::main_header_size + zok::comment_header_size};
    r.reader.source = {[](void* c, uint64_t position, void* buffer, size_t size, size_t* got) {
                           auto* f = static_cast<Failing*>(c);
                           if (position >= f->fail_from) {
                               *got = 0;
                               return false;
                           }
                           return f->inner.read_at(f->inner.context, position, buffer, size, got);
                       },
                       nullptr, &failing};
    zok::CommentResult result = zok::read_comment(r.reader, installer_rules, *r.work);
    EXPECT_EQ(result.outcome, zok::CommentOutcome::read_failed);
    EXPECT_EQ(result.read_status, zok::ReadStatus::read_error);
    EXPECT_TRUE(result.text_read);
    failing.fail_from = 0;
    result = zok::read_comment(r.reader, installer_rules, *r.work);
    EXPECT_EQ(result.outcome, zok::CommentOutcome::read_failed);
    EXPECT_FALSE(result.text_read);
}

// What the sink and the look after each read see of an entry.
struct Seen {
    std::string bytes;
    int sink_calls = 0;
    int reads = 0;
    int stop_after_sink_calls = -1;  // the sink refuses from this call on
    int stop_after_reads = -1;
};

bool see_bytes(void* context, const uint8_t* data, size_t count) {
    Seen& s = *static_cast<Seen*>(context);
    if (s.stop_after_sink_calls >= 0 && s.sink_calls >= s.stop_after_sink_calls) {
        ++s.sink_calls;
        return false;
    }
    ++s.sink_calls;
    s.bytes.append(reinterpret_cast<const char*>(data), count);
    return true;
}

bool see_read(void* context) {
    Seen& s = *static_cast<Seen*>(context);
    ++s.reads;
    return s.stop_after_reads < 0 || s.reads < s.stop_after_reads;
}

TEST(ReadEntry, AStoredEntryIsCutAtItsSizeAndDecipheredWithThePassword) {
    const std::string plain = "a stored entry of 29 bytes!!\n";
    // Enciphered: whole 16-byte blocks, so the data is padded to 32 bytes.
    Bytes data(plain.begin(), plain.end());
    data.resize(32, 0x55);
    zok::CipherState sender = {};
    zok::set_password_key(&sender, "pw", 2);
    for (size_t at = 0; at < data.size(); at += zok::cipher_block_size)
        zok::encrypt_block(&sender, data.data() + at);
    Bytes image = archive_with(nullptr, file_block("A.TXT", data, uint32_t(plain.size()),
                                                   crc_of(plain), zok::file_is_encrypted));
    for (const char* password : {"pw", "wrong", static_cast<const char*>(nullptr)}) {
        Reading r(image);
        ASSERT_EQ(zok::next_entry(r.reader), zok::ReadStatus::ok);
        zok::CipherState cipher = {};
        Seen seen;
        zok::EntryReading how;
        how.cipher = &cipher;
        how.password = password;
        how.password_length = password ? std::strlen(password) : 0;
        how.sink = see_bytes;
        how.after_read = see_read;
        how.context = &seen;
        zok::EntryStream s;
        zok::EntryOutcome outcome = zok::read_entry(r.reader, *r.work, how, &s);
        EXPECT_EQ(outcome.status, zok::ReadStatus::ok);
        EXPECT_FALSE(outcome.stopped);
        EXPECT_EQ(seen.bytes.size(), plain.size()) << (password ? password : "none");
        const bool right = password && std::string(password) == "pw";
        EXPECT_EQ(outcome.crc_ok, right);
        EXPECT_EQ(seen.bytes == plain, right);
        EXPECT_GT(seen.reads, 0);
    }
}

TEST(ReadEntry, ASinkOrALookThatSaysStopEndsTheReadingAtOnce) {
    std::string text;
    for (int i = 0; i < 40000; ++i) text += char('a' + i * 7 % 26);
    Bytes packed = packed_bytes(text);
    Bytes block = file_block("BIG", packed, uint32_t(text.size()), crc_of(text));
    block[25] = '3';  // method: packed
    // The header check covers the method: write it again.
    zok::FileHeader f;
    ASSERT_TRUE(zok::read_file_header(block.data(), block.size(), &f));
    f.method = '3';
    zok::write_file_header(block.data(), f);
    f.head.header_check = zok::file_header_check(block.data(), block.data() + zok::file_header_size, 3);
    zok::write_file_header(block.data(), f);
    Bytes image = archive_with(nullptr, block);

    struct Case {
        int stop_after_sink_calls, stop_after_reads;
    } cases[] = {{-1, -1}, {0, -1}, {-1, 1}};
    for (const Case& c : cases) {
        Reading r(image);
        ASSERT_EQ(zok::next_entry(r.reader), zok::ReadStatus::ok);
        Seen seen;
        seen.stop_after_sink_calls = c.stop_after_sink_calls;
        seen.stop_after_reads = c.stop_after_reads;
        zok::EntryReading how;
        how.sink = see_bytes;
        how.after_read = see_read;
        how.context = &seen;
        zok::EntryStream s;
        zok::EntryOutcome outcome = zok::read_entry(r.reader, *r.work, how, &s);
        EXPECT_EQ(outcome.status, zok::ReadStatus::ok);
        if (c.stop_after_sink_calls < 0 && c.stop_after_reads < 0) {
            EXPECT_FALSE(outcome.stopped);
            EXPECT_TRUE(outcome.crc_ok);
            EXPECT_EQ(seen.bytes, text);
        } else {
            EXPECT_TRUE(outcome.stopped);
            // Nothing reaches the sink after it refused, and no read comes
            // after a look said stop.
            if (c.stop_after_sink_calls >= 0) {
                EXPECT_EQ(seen.sink_calls, c.stop_after_sink_calls + 1);
            }
            if (c.stop_after_reads >= 0) {
                EXPECT_EQ(seen.reads, c.stop_after_reads);
            }
            EXPECT_LT(seen.bytes.size(), text.size());
        }
    }
}

} // namespace
