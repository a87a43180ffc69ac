// authenticity_check.cpp - the checks of the authenticity block, in order:
// versions, the block's head, the record's own checksum, the file's.
//
// A stored record is 305 bytes whose first 304 are 19 cipher blocks; a
// packed one is a packed stream, enciphered as a whole, that unpacks to the
// 305 bytes. Either way the cipher runs under the fixed key in a state of
// its own, so the user's key is never touched.
#include "archive/authenticity_check.h"

#include <cstring>

#include "archive/cipher.h"
#include "archive/crc32.h"

namespace zok {

namespace {

constexpr size_t image_piece = 4096;
// Any non-zero value switches deciphering on, since decryption_on is only tested for being
// non-zero.
constexpr uint16_t decryption_authenticity = 20;
constexpr uint8_t oldest_version_needed = 15;

// authenticity_version has no lower bound under the wider rule, while version_needed is bounded on
// both sides: 17 with 15 passes there, 17 with 14 does not, and the exact rule refuses both.
bool versions_pass(const AuthenticityHeader& h, const AuthenticityRules& rules) {
    if (rules.accept_older_versions)
        return h.authenticity_version <= authenticity_scheme_version &&
               h.version_needed >= oldest_version_needed && h.version_needed <= format_version;
    return h.authenticity_version == authenticity_scheme_version &&
           h.version_needed == format_version;
}

} // namespace

uint32_t image_crc_up_to(const ByteSource& source, uint32_t position, bool* read_failed) {
    *read_failed = false;
    uint32_t v = 0xFFFFFFFFu;
    uint8_t piece[image_piece];
    for (uint32_t done = 0; done < position;) {
        // The last piece is cut so that no byte from position onwards enters the sum: position
        // 10000 gives pieces of 4096, 4096 and 1808.
        size_t want = position - done < image_piece ? position - done : image_piece;
        size_t got = 0;
        if (!source.read_at(source.context, done, piece, want, &got)) {
            *read_failed = true;
            break;
        }
        // A source that ends before position reports success with no bytes; without this stop the
        // loop would never finish.
        if (got == 0) break;
        v = crc32_update(v, piece, got);
        done += uint32_t(got);
    }
    return v;
}

AuthenticityResult check_authenticity_block(ArchiveReader& r, const AuthenticityRules& rules,
                                            Workspace* workspace) {
    AuthenticityResult result;
    const uint32_t at = r.main.authenticity_position;
    uint8_t head_bytes[authenticity_header_size] = {};
    size_t got = 0;
    if (read_at(r, at, head_bytes, sizeof head_bytes, &got) != ReadStatus::ok ||
        got != sizeof head_bytes) {
        // A head that came only in part is cleared whole, so the fields are never read from a mix
        // of real bytes and zeros.
        if (got != sizeof head_bytes) std::memset(head_bytes, 0, sizeof head_bytes);
        result.read_failure = AuthenticityReadFailure::block;
    }
    AuthenticityHeader head;
    read_authenticity_header(head_bytes, sizeof head_bytes, &head);

    // Versions come first, so a block of another version is reported as such even if its type or
    // check is wrong too.
    if (!versions_pass(head, rules)) {
        result.outcome = AuthenticityOutcome::other_version;
        return result;
    }
    if (head.head.block_type != block_authenticity ||
        authenticity_header_check(head_bytes) != head.head.header_check) {
        result.outcome = AuthenticityOutcome::bad_header;
        return result;
    }

    // The key words move on with each block, so every check needs a freshly keyed state.
    // set_password_key leaves decryption_on unset, hence the separate assignment.
    CipherState cipher;
    set_password_key(&cipher, authenticity_key(), authenticity_key_length);
    cipher.decryption_on = decryption_authenticity;

    // header_size counts the head and the data together; the comparison keeps a smaller value from
    // wrapping round to a huge size.
    const uint32_t data_size = head.head.header_size > authenticity_header_size
                                   ? uint32_t(head.head.header_size - authenticity_header_size)
                                   : 0;
    const uint32_t data_at = at + uint32_t(authenticity_header_size);
    uint8_t record[authenticity_record_size] = {};
    uint32_t record_crc = 0;
    if (head.method == method_stored) {
        size_t want = data_size < sizeof record ? data_size : sizeof record;
        if (read_at(r, data_at, record, want, &got) != ReadStatus::ok)
            result.read_failure = AuthenticityReadFailure::block;
        // The last block starts at 288 and ends at 304; the next would need 320 bytes, so byte 305
        // stays as read.
        for (size_t i = 0; i + cipher_block_size <= authenticity_record_size; i += cipher_block_size)
            decrypt_block(&cipher, record + i);
        record_crc = ~crc32_update(0xFFFFFFFFu, record, sizeof record);
    } else {
        // The outcome is still its initial value, failed.
        if (workspace == nullptr) return result;
        EntryStream s = item_stream(r, data_at, data_size, int32_t(authenticity_record_size));
        s.cipher = &cipher;
        unpack_stream(s, *workspace, false);
        if (s.status != ReadStatus::ok) result.read_failure = AuthenticityReadFailure::packed_record;
        std::memcpy(record, item_start(*workspace), sizeof record);
        record_crc = ~s.crc;
    }
    // Parsed before the checksum is compared, so the caller gets the texts of a failed record too.
    read_authenticity_record(record, &result.record);
    if (record_crc != head.record_crc) return result;  // failed
    if (!rules.check_image) {
        result.outcome = AuthenticityOutcome::ok;
        return result;
    }
    bool image_read_failed = false;
    // The register stays uncomplemented, unlike record_crc, because image_crc is compared in that
    // form.
    uint32_t image = image_crc_up_to(r.source, at, &image_read_failed);
    if (image_read_failed) result.read_failure = AuthenticityReadFailure::image;
    result.outcome = image == result.record.image_crc ? AuthenticityOutcome::ok
                                                      : AuthenticityOutcome::failed;
    return result;
}

} // namespace zok
