// archive_mutator.h - the mutator of the archive targets: libFuzzer's
// mutations, aimed at the archive's headers, with the header checks made
// right again afterwards.
//
// A mutation of a name, an attribute, a method or the installer's script
// breaks the 16-bit check of its header, and every reader stops at a header
// that fails its check: left to itself, the fuzzer almost never gets past
// the checks to what lies behind them. So after mutating, the mutator walks
// the blocks of every volume in the input and puts the checks right: the
// main header, each file header with its name as the readers keep it, the
// comment header with its text_check (a packed comment is unpacked by the
// real reader for it), and the authenticity header with its record (the
// image CRC and record_crc of a stored record, enciphered again; a packed
// record is made a stored one first, half the time). The data
// CRC of a stored entry is put right too, sometimes, so that extraction
// also succeeds. One mutation in ten leaves a check broken (or skips the
// repair), so the failure paths stay reached.
//
// Besides libFuzzer's byte-level mutations of the whole input it mutates
// one header in place, splices a name or the comment text to another
// length (the sizes and positions behind them follow), and sets fields to
// the values the readers distinguish. A crossover puts the entries of two
// archives together behind the first one's main header. Everything depends
// on the seed libFuzzer passes (and on LLVMFuzzerMutate, which follows
// libFuzzer's own seed), so a run is repeatable.
//
// The walk here is deliberately lenient and separate from the reader's: it
// must find blocks in inputs the reader refuses. A target includes this
// header once and defines libFuzzer's two hooks with
// ZOK_FUZZ_ARCHIVE_HOOKS, naming the bytes in front of its file (a switch
// byte, say) as prefix.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/authenticity_check.h"
#include "archive/byte_source.h"
#include "archive/cipher.h"
#include "archive/crc32.h"
#include "archive/entry_reader.h"
#include "archive/format.h"
#include "archive/reader.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace fuzz_support {

// splitmix64: small, and the same sequence for the same seed everywhere.
struct Random {
    uint64_t state;
    explicit Random(unsigned seed) : state(uint64_t(seed) * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 32);
    }
    uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
    bool one_in(uint32_t n) { return below(n) == 0; }
};

// A block found by the walk; positions are indexes into the input.
struct FoundBlock {
    size_t start = 0;
    uint8_t type = 0;
    size_t name_at = 0, name_size = 0;  // file headers: the name as readers keep it
    size_t data_at = 0, data_size = 0;  // file headers: the data, as far as the volume has it
    size_t end = 0;                     // where the next block begins (within the volume)
};

struct FoundVolume {
    size_t start = 0;       // the marker
    size_t end = 0;         // the next volume's marker, or the end of the input
    size_t file_start = 0;  // where the file holding the volume begins
    size_t first_block = 0; // behind the main header and its comment
    bool comment = false;   // a comment block lies behind the main header's fixed bytes
    std::vector<FoundBlock> blocks;
};

inline bool marker_at(const uint8_t* data, size_t size, size_t at) {
    return at + zok::marker_size <= size && zok::is_marker(data + at);
}

// Walks one volume's blocks as far as they can be walked.
inline void walk_volume(const uint8_t* data, FoundVolume* v) {
    const size_t main_at = v->start + zok::marker_size;
    v->blocks.clear();
    v->comment = false;
    v->first_block = v->end;
    if (main_at + zok::main_header_size > v->end) return;
    zok::MainHeader main;
    zok::read_main_header(data + main_at, zok::main_header_size, &main);
    v->first_block = std::min(v->end, main_at + std::max<size_t>(main.head.header_size, zok::main_header_size));
    v->comment = (main.head.block_flags & zok::main_has_comment) != 0 &&
                 main_at + zok::main_header_size + zok::comment_header_size <= v->end;
    size_t at = v->first_block;
    while (at + zok::block_head_size <= v->end && v->blocks.size() < 4096) {
        zok::BlockHead head;
        zok::read_block_head(data + at, zok::block_head_size, &head);
        FoundBlock b;
        b.start = at;
        b.type = head.block_type;
        uint64_t next;
        if (head.block_type == zok::block_file) {
            if (at + zok::file_header_size > v->end) break;
            zok::FileHeader f;
            zok::read_file_header(data + at, zok::file_header_size, &f);
            b.name_at = at + zok::file_header_size;
            b.name_size = std::min<size_t>({f.name_length, zok::file_name_kept, v->end - b.name_at});
            b.data_at = std::max<size_t>(at + head.header_size, b.name_at + b.name_size);
            next = uint64_t(b.data_at) + f.packed_size;
            b.data_size = b.data_at >= v->end ? 0 : size_t(std::min<uint64_t>(next, v->end) - b.data_at);
        } else {
            uint32_t extra = 0;
            if ((head.block_flags & zok::flag_has_extra_size) && at + 11 <= v->end)
                extra = zok::get_le32(data + at + 7);
            next = uint64_t(at) + head.header_size + extra;
        }
        b.end = size_t(std::min<uint64_t>(next, v->end));
        v->blocks.push_back(b);
        if (next <= at || next > v->end) break;
        at = size_t(next);
    }
}

// The volumes of an input: the first marker at or behind prefix (behind a
// stub, maybe) begins the first, every further marker the next one.
inline std::vector<FoundVolume> find_volumes(const uint8_t* data, size_t size, size_t prefix) {
    std::vector<FoundVolume> volumes;
    for (size_t at = prefix; at + zok::marker_size <= size && volumes.size() < 16; ++at) {
        if (!marker_at(data, size, at)) continue;
        if (!volumes.empty()) volumes.back().end = at;
        FoundVolume v;
        v.start = at;
        v.file_start = volumes.empty() ? prefix : at;
        v.end = size;
        volumes.push_back(v);
    }
    for (FoundVolume& v : volumes) walk_volume(data, &v);
    return volumes;
}

// ---- putting the checks right ---------------------------------------------------

// Where the checks put right lie, so that one can be broken again.
struct Repairs {
    std::vector<size_t> checks;
    void note(size_t at) { checks.push_back(at); }
};

// The comment's text_check, from the text the reader gets (a packed text
// is unpacked by the real reader).
inline void repair_comment(uint8_t* data, const FoundVolume& v, Random& rng, Repairs* repairs) {
    const size_t at = v.start + zok::marker_size + zok::main_header_size;
    uint8_t* p = data + at;
    zok::CommentHeader c;
    zok::read_comment_header(p, zok::comment_header_size, &c);
    const size_t room = v.end - (at + zok::comment_header_size);
    size_t data_size = c.head.header_size > zok::comment_header_size
                           ? std::min<size_t>(c.head.header_size - zok::comment_header_size, room)
                           : 0;
    uint16_t text_check = c.text_check;
    if (c.method == zok::method_stored) {
        // The plain stub reads text_size bytes, the installer what
        // header_size leaves: mostly they agree.
        if (c.text_size != data_size && !rng.one_in(4)) {
            c.text_size = uint16_t(data_size);
            zok::put_le16(p + 7, c.text_size);
        }
        const size_t n = std::min<size_t>(c.text_size, room);
        text_check = uint16_t(~zok::crc32_update(0xFFFFFFFFu, p + zok::comment_header_size, n));
    } else {
        static std::unique_ptr<zok::Workspace> work(new zok::Workspace());
        zok::MemoryBytes bytes = {data + v.start, v.end - v.start};
        zok::ArchiveReader r;
        r.source = zok::memory_source(&bytes);
        if (zok::begin_volume(r, 0) == zok::ReadStatus::ok) {
            zok::put_le16(p, zok::comment_header_check(p));
            std::memset(&work->unpacker, 0, sizeof work->unpacker);
            zok::CommentRules rules;
            rules.length = zok::CommentLength::header_size;
            zok::CommentResult result = zok::read_comment(r, rules, *work);
            if (result.outcome == zok::CommentOutcome::ok ||
                result.outcome == zok::CommentOutcome::text_failed)
                text_check = uint16_t(~zok::crc32_update(0xFFFFFFFFu, zok::item_start(*work), result.length));
        }
    }
    zok::put_le16(p + 11, text_check);
    zok::put_le16(p, zok::comment_header_check(p));
    repairs->note(at);
    repairs->note(at + 11);
}

inline void repair_file_header(uint8_t* data, const FoundBlock& b, Random& rng, Repairs* repairs) {
    uint8_t* p = data + b.start;
    zok::FileHeader f;
    zok::read_file_header(p, zok::file_header_size, &f);
    const bool plain_stored = f.method == zok::method_stored &&
                              !(f.head.block_flags & (zok::file_is_encrypted | zok::file_continues_in_next));
    if (plain_stored && !rng.one_in(4)) {
        const size_t n = std::min<size_t>(f.unpacked_size, b.data_size);
        zok::put_le32(p + 16, ~zok::crc32_update(0xFFFFFFFFu, data + b.data_at, n));
        repairs->note(b.start + 16);
    }
    zok::put_le16(p, zok::file_header_check(p, data + b.name_at, b.name_size));
    repairs->note(b.start);
}

// The authenticity block at the main header's position: its header check,
// and for a stored record the image CRC and record_crc, enciphered again.
inline void repair_authenticity(uint8_t* data, const FoundVolume& v, Repairs* repairs) {
    zok::MainHeader main;
    zok::read_main_header(data + v.start + zok::marker_size, zok::main_header_size, &main);
    if (!(main.head.block_flags & zok::main_has_authenticity)) return;
    const uint64_t at = uint64_t(v.file_start) + main.authenticity_position;
    if (at < v.start || at + zok::authenticity_header_size > v.end) return;
    uint8_t* p = data + at;
    zok::AuthenticityHeader h;
    zok::read_authenticity_header(p, zok::authenticity_header_size, &h);
    const size_t record_at = size_t(at) + zok::authenticity_header_size;
    if (h.method == zok::method_stored && h.head.header_size >= zok::authenticity_header_size + zok::authenticity_record_size &&
        record_at + zok::authenticity_record_size <= v.end) {
        uint8_t record[zok::authenticity_record_size];
        std::memcpy(record, data + record_at, sizeof record);
        const size_t blocks = (sizeof record / zok::cipher_block_size) * zok::cipher_block_size;
        zok::CipherState cipher;
        zok::set_password_key(&cipher, zok::authenticity_key(), zok::authenticity_key_length);
        for (size_t i = 0; i < blocks; i += zok::cipher_block_size) zok::decrypt_block(&cipher, record + i);
        zok::put_le32(record + 31, zok::crc32_update(0xFFFFFFFFu, data + v.file_start, size_t(at) - v.file_start));
        zok::put_le32(p + 10, ~zok::crc32_update(0xFFFFFFFFu, record, sizeof record));
        zok::set_password_key(&cipher, zok::authenticity_key(), zok::authenticity_key_length);
        for (size_t i = 0; i < blocks; i += zok::cipher_block_size) zok::encrypt_block(&cipher, record + i);
        std::memcpy(data + record_at, record, sizeof record);
        repairs->note(size_t(at) + 10);
    }
    zok::put_le16(p, zok::authenticity_header_check(p));
    repairs->note(size_t(at));
}

// Puts every check of every volume right (a stored entry's data CRC three
// times in four); notes where they are in *repairs.
inline void repair_all(uint8_t* data, size_t size, size_t prefix, Random& rng, Repairs* repairs) {
    for (const FoundVolume& v : find_volumes(data, size, prefix)) {
        const size_t main_at = v.start + zok::marker_size;
        if (main_at + zok::main_header_size > v.end) continue;
        if (v.comment) repair_comment(data, v, rng, repairs);
        for (const FoundBlock& b : v.blocks)
            if (b.type == zok::block_file) repair_file_header(data, b, rng, repairs);
        // The main header is checked over its own 11 bytes; the image CRC of
        // the authenticity record covers everything in front of the block,
        // so it comes last.
        zok::put_le16(data + main_at, zok::main_header_check(data + main_at));
        repairs->note(main_at);
        repair_authenticity(data, v, repairs);
    }
}

// Puts every check right, but one time in sixteen none and one time in
// twelve breaks one again.
inline void repair_checks(uint8_t* data, size_t size, size_t prefix, Random& rng) {
    if (rng.one_in(16)) return;
    Repairs repairs;
    repair_all(data, size, prefix, rng, &repairs);
    if (!repairs.checks.empty() && rng.one_in(12))
        data[repairs.checks[rng.below(uint32_t(repairs.checks.size()))]] ^= uint8_t(1u << rng.below(8));
}

// ---- mutations --------------------------------------------------------------------

// The input as a vector while its sizes change.
struct Edit {
    std::vector<uint8_t> bytes;
    size_t prefix;

    // Replaces count bytes at at by replacement; positions behind them move.
    void replace(size_t at, size_t count, const std::vector<uint8_t>& replacement) {
        bytes.erase(bytes.begin() + long(at), bytes.begin() + long(at + count));
        bytes.insert(bytes.begin() + long(at), replacement.begin(), replacement.end());
    }
    // The authenticity position of the volume, moved when bytes in front of
    // it changed size.
    void move_authenticity(const FoundVolume& v, size_t changed_at, long delta) {
        uint8_t* main = bytes.data() + v.start + zok::marker_size;
        uint32_t position = zok::get_le32(main + 9);
        if (v.file_start + position > changed_at) zok::put_le32(main + 9, uint32_t(long(position) + delta));
    }
};

// A piece of bytes mutated by libFuzzer to at most max_size bytes.
inline std::vector<uint8_t> mutated_piece(const uint8_t* p, size_t size, size_t max_size) {
    std::vector<uint8_t> piece(std::max(size, max_size) + 1);
    if (size) std::memcpy(piece.data(), p, size);
    size_t n = size == 0 ? 0 : size;
    if (n == 0) piece[n++] = 'A';
    n = LLVMFuzzerMutate(piece.data(), n, std::max(max_size, n));
    piece.resize(n);
    return piece;
}

// A name of another length (and other bytes): name_length and header_size
// follow, and so does what lies behind.
inline bool splice_name(Edit& e, const FoundVolume& v, const FoundBlock& b) {
    const uint8_t* p = e.bytes.data() + b.start;
    const uint16_t header_size = zok::get_le16(p + 5);
    if (header_size < zok::file_header_size + b.name_size) return false;
    std::vector<uint8_t> name = mutated_piece(e.bytes.data() + b.name_at, b.name_size, b.name_size + 24);
    const long delta = long(name.size()) - long(b.name_size);
    if (long(header_size) + delta > 0xFFFF) return false;
    e.move_authenticity(v, b.name_at, delta);
    uint8_t* q = e.bytes.data() + b.start;
    zok::put_le16(q + 5, uint16_t(long(header_size) + delta));
    zok::put_le16(q + 26, uint16_t(name.size()));
    e.replace(b.name_at, b.name_size, name);
    return true;
}

// The comment text (the installer's script) mutated to another length; a
// volume without a comment gets one, a packed comment becomes a stored one
// (its text unpacked by the reader first).
inline bool splice_comment(Edit& e, const FoundVolume& v) {
    const size_t main_at = v.start + zok::marker_size;
    const size_t at = main_at + zok::main_header_size;
    uint8_t* main = e.bytes.data() + main_at;
    const uint16_t main_size = zok::get_le16(main + 5);
    std::vector<uint8_t> text;
    size_t old_block = 0;  // bytes of the comment block replaced
    if (v.comment) {
        zok::CommentHeader c;
        zok::read_comment_header(e.bytes.data() + at, zok::comment_header_size, &c);
        if (c.head.header_size < zok::comment_header_size) return false;
        old_block = std::min<size_t>(c.head.header_size, v.end - at);
        const uint8_t* stored = e.bytes.data() + at + zok::comment_header_size;
        if (c.method == zok::method_stored) {
            text.assign(stored, stored + (old_block - zok::comment_header_size));
        } else {
            static std::unique_ptr<zok::Workspace> work(new zok::Workspace());
            zok::MemoryBytes bytes = {e.bytes.data() + v.start, v.end - v.start};
            zok::ArchiveReader r;
            r.source = zok::memory_source(&bytes);
            if (zok::begin_volume(r, 0) != zok::ReadStatus::ok) return false;
            std::memset(&work->unpacker, 0, sizeof work->unpacker);
            zok::put_le16(e.bytes.data() + at, zok::comment_header_check(e.bytes.data() + at));
            zok::CommentRules rules;
            rules.length = zok::CommentLength::header_size;
            zok::CommentResult result = zok::read_comment(r, rules, *work);
            text.assign(zok::item_start(*work), zok::item_start(*work) + result.length);
        }
    }
    // A text inside the main header, whose size is 16 bits.
    const size_t most = std::min<size_t>(0xFFFF - zok::main_header_size - zok::comment_header_size,
                                         text.size() + 512);
    std::vector<uint8_t> mutated = mutated_piece(text.data(), text.size(), most);
    std::vector<uint8_t> block(zok::comment_header_size);
    zok::CommentHeader c;
    c.head.block_type = zok::block_comment;
    c.head.header_size = uint16_t(zok::comment_header_size + mutated.size());
    c.text_size = uint16_t(mutated.size());
    c.version_needed = zok::format_version;
    c.method = zok::method_stored;
    zok::write_comment_header(block.data(), c);
    block.insert(block.end(), mutated.begin(), mutated.end());
    const long delta = long(block.size()) - long(old_block);
    const long new_main_size = long(std::max<size_t>(main_size, zok::main_header_size + old_block)) + delta;
    if (new_main_size > 0xFFFF) return false;
    e.move_authenticity(v, at, delta);
    main = e.bytes.data() + main_at;
    zok::put_le16(main + 3, uint16_t(zok::get_le16(main + 3) | zok::main_has_comment));
    zok::put_le16(main + 5, uint16_t(new_main_size));
    e.replace(at, old_block, block);
    return true;
}

// The first packed authenticity record of the input made a stored one (its
// texts as the reader gets them), since only a stored record can be put
// right in place. False when there is none.
inline bool store_authenticity_record(std::vector<uint8_t>* bytes, size_t prefix) {
    for (const FoundVolume& v : find_volumes(bytes->data(), bytes->size(), prefix)) {
        if (v.start + zok::marker_size + zok::main_header_size > v.end) continue;
        zok::MainHeader main;
        zok::read_main_header(bytes->data() + v.start + zok::marker_size, zok::main_header_size, &main);
        const uint64_t at = uint64_t(v.file_start) + main.authenticity_position;
        if (!(main.head.block_flags & zok::main_has_authenticity) || at < v.start ||
            at + zok::authenticity_header_size > v.end)
            continue;
        uint8_t* p = bytes->data() + at;
        zok::AuthenticityHeader h;
        zok::read_authenticity_header(p, zok::authenticity_header_size, &h);
        if (h.method == zok::method_stored || h.head.header_size < zok::authenticity_header_size) continue;
        zok::put_le16(p, zok::authenticity_header_check(p));
        zok::MemoryBytes file = {bytes->data() + v.file_start, v.end - v.file_start};
        zok::ArchiveReader r;
        r.source = zok::memory_source(&file);
        if (zok::begin_volume(r, uint32_t(v.start - v.file_start)) != zok::ReadStatus::ok) continue;
        static std::unique_ptr<zok::Workspace> work(new zok::Workspace());
        std::memset(&work->unpacker, 0, sizeof work->unpacker);
        zok::AuthenticityRules rules;
        rules.accept_older_versions = true;
        rules.check_image = false;
        const zok::AuthenticityResult result = zok::check_authenticity_block(r, rules, work.get());
        std::vector<uint8_t> block(zok::authenticity_header_size + zok::authenticity_record_size);
        zok::write_authenticity_record(block.data() + zok::authenticity_header_size, result.record);
        zok::CipherState cipher;
        zok::set_password_key(&cipher, zok::authenticity_key(), zok::authenticity_key_length);
        for (size_t i = 0; i + zok::cipher_block_size <= zok::authenticity_record_size; i += zok::cipher_block_size)
            zok::encrypt_block(&cipher, block.data() + zok::authenticity_header_size + i);
        zok::AuthenticityHeader stored = h;
        stored.head.block_flags = 0;
        stored.head.header_size = uint16_t(block.size());
        stored.method = zok::method_stored;
        zok::write_authenticity_header(block.data(), stored);
        const size_t old_size = std::min<size_t>(h.head.header_size, v.end - size_t(at));
        bytes->erase(bytes->begin() + long(at), bytes->begin() + long(at + old_size));
        bytes->insert(bytes->begin() + long(at), block.begin(), block.end());
        return true;
    }
    return false;
}

// A field set to one of the values the readers tell apart.
inline void set_field(uint8_t* data, const FoundVolume& v, const FoundBlock* b, Random& rng) {
    if (b == nullptr || rng.one_in(5)) {
        uint8_t* main = data + v.start + zok::marker_size;
        static const uint16_t flags[] = {zok::main_has_comment, zok::main_is_solid,
                                         zok::main_has_authenticity, 0x01, 0x04, 0x10};
        zok::put_le16(main + 3, uint16_t(zok::get_le16(main + 3) ^ flags[rng.below(6)]));
        return;
    }
    uint8_t* p = data + b->start;
    switch (rng.below(8)) {
    case 0: {
        static const uint16_t flags[] = {zok::file_continues_in_next, zok::file_is_encrypted,
                                         zok::file_solid_with_previous, 0x20, 0x40, 0x80,
                                         0xA0, 0xE0, 0x01, 0x08};
        zok::put_le16(p + 3, uint16_t(zok::get_le16(p + 3) ^ flags[rng.below(10)]));
        break;
    }
    case 1: {
        static const uint8_t methods[] = {'0', '1', '2', '3', '4', '5', '6', 0};
        p[25] = methods[rng.below(8)];
        break;
    }
    case 2: {
        static const uint8_t versions[] = {20, 15, 19, 21, 0};
        p[24] = versions[rng.below(5)];
        break;
    }
    case 3: {
        static const uint32_t attributes[] = {0x20, 0x10, 0x08, 0x01, 0x03, 0x06, 0x81A40020u,
                                              0x41ED0010u, 0x816D0020u, 0xA1FF0020u, 0x41C00010u};
        zok::put_le32(p + 28, attributes[rng.below(11)]);
        p[15] = rng.one_in(2) ? zok::host_unix : zok::host_dos;
        break;
    }
    case 4: {
        const uint32_t packed = zok::get_le32(p + 7);
        const uint32_t sizes[] = {0, 1, packed, packed + 1, packed > 0 ? packed - 1 : 0, 0x7FFFFFFFu,
                                  0x80000000u, 65536, 65537};
        zok::put_le32(p + 11, sizes[rng.below(9)]);
        break;
    }
    case 5: {
        const uint32_t packed = zok::get_le32(p + 7);
        const uint32_t sizes[] = {0, packed + 1, packed > 0 ? packed - 1 : 0, packed + 16, 0xFFFFFFFFu};
        zok::put_le32(p + 7, sizes[rng.below(5)]);
        break;
    }
    case 6: {
        const uint16_t size = zok::get_le16(p + 5);
        const uint16_t sizes[] = {0, 6, 7, 31, 32, uint16_t(size + 1), uint16_t(size - 1)};
        zok::put_le16(p + 5, sizes[rng.below(7)]);
        break;
    }
    default:
        zok::put_le32(p + 20, rng.next());  // the time: a date beyond every calendar, say
        break;
    }
}

// Mutates the input in place (at most max_size bytes) and returns its size.
inline size_t mutate_archive(uint8_t* data, size_t size, size_t max_size, unsigned seed, size_t prefix) {
    Random rng(seed);
    std::vector<FoundVolume> volumes;
    for (const FoundVolume& v : find_volumes(data, size, prefix))
        if (v.start + zok::marker_size + zok::main_header_size <= v.end) volumes.push_back(v);
    const uint32_t choice = volumes.empty() ? 0 : rng.below(10);
    if (choice < 4) {
        size = LLVMFuzzerMutate(data, size, max_size);
    } else {
        const FoundVolume& v = volumes[rng.below(uint32_t(volumes.size()))];
        std::vector<const FoundBlock*> files;
        for (const FoundBlock& b : v.blocks)
            if (b.type == zok::block_file) files.push_back(&b);
        const FoundBlock* file = files.empty() ? nullptr : files[rng.below(uint32_t(files.size()))];
        Edit e{std::vector<uint8_t>(data, data + size), prefix};
        bool edited = false;
        if (choice < 6) {
            // One header's bytes in place, the size unchanged.
            size_t at = v.start + zok::marker_size, n = zok::main_header_size;
            if (file != nullptr && !rng.one_in(4)) {
                at = file->start;
                n = file->name_at + file->name_size - file->start;
            } else if (v.comment && rng.one_in(2)) {
                at += zok::main_header_size;
                n = zok::comment_header_size;
            }
            n = std::min(n, size - std::min(size, at));
            std::vector<uint8_t> piece = mutated_piece(data + at, n, n);
            std::memcpy(data + at, piece.data(), std::min(n, piece.size()));
        } else if (choice == 6 && file != nullptr) {
            edited = splice_name(e, v, *file);
        } else if (choice < 9) {
            edited = splice_comment(e, v);
        } else {
            set_field(data, v, file, rng);
        }
        if (edited && e.bytes.size() <= max_size) {
            std::memcpy(data, e.bytes.data(), e.bytes.size());
            size = e.bytes.size();
        }
    }
    // Half the time a packed record becomes a stored one, which the repair
    // can vouch for.
    if (rng.one_in(2)) {
        std::vector<uint8_t> bytes(data, data + size);
        if (store_authenticity_record(&bytes, prefix) && bytes.size() <= max_size) {
            std::memcpy(data, bytes.data(), bytes.size());
            size = bytes.size();
        }
    }
    repair_checks(data, size, prefix, rng);
    return size;
}

// The first input's stub and main header (with its comment), then blocks of
// both inputs in a random choice and order; the authenticity position
// points at the first authenticity block that came along.
inline size_t cross_archives(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                             uint8_t* out, size_t max_out, unsigned seed, size_t prefix) {
    Random rng(seed);
    std::vector<FoundVolume> v1 = find_volumes(data1, size1, prefix);
    std::vector<FoundVolume> v2 = find_volumes(data2, size2, prefix);
    if (v1.empty() || v2.empty()) {
        size_t n = std::min(size1, max_out);
        std::memcpy(out, data1, n);
        return n;
    }
    struct Piece {
        const uint8_t* data;
        FoundBlock block;
    };
    std::vector<Piece> pieces;
    for (const FoundBlock& b : v1[0].blocks) pieces.push_back({data1, b});
    for (const FoundBlock& b : v2[rng.below(uint32_t(v2.size()))].blocks) pieces.push_back({data2, b});
    std::vector<uint8_t> result(data1, data1 + v1[0].first_block);
    const size_t main_at = v1[0].start + zok::marker_size;
    bool authenticity_placed = false;
    const size_t count = pieces.empty() ? 0 : 1 + rng.below(uint32_t(pieces.size()));
    for (size_t k = 0; k < count; ++k) {
        const Piece& piece = pieces[rng.below(uint32_t(pieces.size()))];
        if (result.size() + (piece.block.end - piece.block.start) > max_out) break;
        if (piece.block.type == zok::block_authenticity && !authenticity_placed &&
            main_at + zok::main_header_size <= result.size()) {
            zok::put_le32(result.data() + main_at + 9, uint32_t(result.size() - prefix));
            authenticity_placed = true;
        }
        result.insert(result.end(), piece.data + piece.block.start, piece.data + piece.block.end);
    }
    if (result.size() > max_out) result.resize(max_out);
    std::memcpy(out, result.data(), result.size());
    repair_checks(out, result.size(), prefix, rng);
    return result.size();
}

} // namespace fuzz_support

// libFuzzer's mutator and crossover hooks of a target whose input holds
// prefix bytes in front of the archive. The hooks must be functions of
// these names with C linkage in the target itself, so a macro defines them.
#define ZOK_FUZZ_ARCHIVE_HOOKS(prefix)                                                                       \
    extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed) {  \
        return fuzz_support::mutate_archive(data, size, max_size, seed, prefix);                             \
    }                                                                                                        \
    extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2,    \
                                                size_t size2, uint8_t* out, size_t max_out, unsigned seed) { \
        return fuzz_support::cross_archives(data1, size1, data2, size2, out, max_out, seed, prefix);         \
    }
