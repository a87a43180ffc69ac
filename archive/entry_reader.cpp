// entry_reader.cpp - the comment under a program's rules, and an entry's
// data through the cipher and the decompressor.
//
// The comment block lies inside the main header; a program either reads it
// where it must stand or steps to the first block of its type. Its text is
// at most 65,535 bytes, so it lands whole where an item unpacked as a new
// stream begins, stored or unpacked. An entry's data is copied or
// unpacked through one stream whose reads follow the volumes of a set; its
// header is looked at before the reading starts, since a volume change
// makes the next volume's header the current one.
#include "archive/entry_reader.h"

#include "archive/crc32.h"

namespace zok {

namespace {

constexpr uint8_t oldest_packed_comment_version = 15;
constexpr uint8_t last_packed_comment_method = '5';
// What a stored entry is copied through; the window stays untouched, since
// it holds the history of a solid stream.
constexpr size_t stored_piece = 16384;

bool read_failed(CommentResult* result, ReadStatus status, bool text) {
    result->outcome = CommentOutcome::read_failed;
    result->read_status = status;
    result->text_read = text;
    return false;
}

// Reads the comment header; false with the outcome set when there is none
// to go on with. *at is where it begins.
bool read_comment_block(ArchiveReader& r, CommentPlace place, CommentResult* result,
                        uint32_t* at) {
    uint64_t position = uint64_t(r.volume_start) + marker_size + main_header_size;
    uint8_t bytes[comment_header_size];
    size_t got = 0;
    for (;;) {
        if (position > 0xFFFFFFFFu) {
            got = 0;
            break;
        }
        ReadStatus status = read_at(r, uint32_t(position), bytes, sizeof bytes, &got);
        if (status != ReadStatus::ok) return read_failed(result, status, false);
        if (place == CommentPlace::behind_main_header) break;
        // Each step moves forward by at least 7 bytes, so it ends.
        BlockHead block;
        if (!read_block_head(bytes, got, &block)) break;
        if (block.block_type == block_comment || block.header_size < block_head_size) break;
        position += block.header_size;
    }
    CommentHeader& head = result->head;
    if (got < sizeof bytes || !read_comment_header(bytes, got, &head) ||
        (place == CommentPlace::first_comment_block && head.head.block_type != block_comment) ||
        comment_header_check(bytes) != head.head.header_check) {
        result->outcome = CommentOutcome::broken_header;
        return false;
    }
    *at = uint32_t(position);
    return true;
}

bool versions_pass(const CommentHeader& h, CommentVersions versions) {
    switch (versions) {
    case CommentVersions::any: return true;
    case CommentVersions::current_only: return h.version_needed == format_version;
    case CommentVersions::packed_from_15:
        return h.method == method_stored ||
               (h.version_needed >= oldest_packed_comment_version &&
                h.version_needed <= format_version && h.method <= last_packed_comment_method);
    }
    return false;
}

bool count_text(void* context, const uint8_t*, size_t count) {
    *static_cast<uint32_t*>(context) += uint32_t(count);
    return true;
}

} // namespace

CommentResult read_comment(ArchiveReader& r, const CommentRules& rules, Workspace& w) {
    CommentResult result;
    if (!(r.main.head.block_flags & main_has_comment)) return result;
    uint32_t at = 0;
    if (!read_comment_block(r, rules.place, &result, &at)) return result;
    const CommentHeader& head = result.head;
    if (!versions_pass(head, rules.versions)) {
        result.outcome = CommentOutcome::other_version;
        return result;
    }
    if (rules.length == CommentLength::header_size_exact && head.head.header_size < comment_header_size) {
        result.outcome = CommentOutcome::broken_header;
        return result;
    }
    const uint32_t data_at = at + uint32_t(comment_header_size);
    const uint32_t data_size = head.head.header_size > comment_header_size
                                   ? uint32_t(head.head.header_size - comment_header_size)
                                   : 0;
    uint32_t crc = 0xFFFFFFFFu;
    uint32_t produced = 0;
    if (head.method == method_stored) {
        uint32_t size = data_size;
        if (rules.length == CommentLength::text_size) size = head.text_size;
        else if (rules.length == CommentLength::header_size_exact && size > head.text_size)
            size = head.text_size;
        size_t got = 0;
        ReadStatus status = read_at(r, data_at, item_start(w), size, &got);
        if (status != ReadStatus::ok) {
            read_failed(&result, status, true);
            return result;
        }
        produced = uint32_t(got);
        result.length = produced;
        crc = crc32_update(crc, item_start(w), got);
    } else {
        EntryStream s = item_stream(r, data_at, data_size, int32_t(head.text_size));
        s.sink = count_text;
        s.context = &produced;
        unpack_stream(s, w, false);
        if (s.status != ReadStatus::ok) {
            read_failed(&result, s.status, true);
            return result;
        }
        crc = s.crc;
        // A last match may reach past text_size (no writer makes such a
        // stream) and its bytes are checked with the rest, but the text is
        // text_size bytes: never more than the window holds.
        result.length = produced < head.text_size ? produced : head.text_size;
    }
    const bool whole = rules.length != CommentLength::header_size_exact || produced == head.text_size;
    result.outcome = whole && uint16_t(~crc) == head.text_check ? CommentOutcome::ok
                                                                 : CommentOutcome::text_failed;
    return result;
}

EntryOutcome read_entry(ArchiveReader& r, Workspace& w, const EntryReading& how, EntryStream* s) {
    // Taken before the reading: a volume change makes another header current.
    const bool stored = r.entry.method == method_stored;
    const bool solid = (r.entry.head.block_flags & file_solid_with_previous) != 0;
    const bool decipher = entry_is_enciphered(r.entry) && how.password != nullptr;
    if (how.cipher != nullptr) {
        how.cipher->decryption_on = decipher ? 1 : 0;
        if (decipher) set_password_key(how.cipher, how.password, how.password_length);
    }
    *s = entry_stream(r, how.cipher);
    s->sink = how.sink;
    s->after_read = how.after_read;
    s->context = how.context;
    if (stored) {
        uint8_t piece[stored_piece];
        copy_stored(*s, piece, sizeof piece);
    } else {
        unpack_stream(*s, w, solid);
    }
    EntryOutcome outcome;
    outcome.status = s->status;
    outcome.stopped = s->stopped;
    outcome.crc_ok = ~s->crc == r.entry.data_crc;
    return outcome;
}

} // namespace zok
