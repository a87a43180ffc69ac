// authenticity.cpp - building and enciphering the authenticity block.
//
// The record is 305 bytes. Stored, its first 304 bytes go out as 19
// enciphered blocks and the last byte plain, which is how readers decipher
// a stored record. Packed, the packed stream is padded to whole blocks and
// enciphered as a whole; it ends with a guard symbol so that the decoder,
// which looks behind the last symbol when bytes follow, never takes the
// padding for a new table header. The record's texts are mostly zero bytes,
// so packing usually halves it; when it does not, the record is stored.
#include "write/authenticity.h"

#include <cstring>
#include <ctime>
#include <memory>

#include "archive/ascii.h"
#include "archive/cipher.h"
#include "archive/cp437.h"
#include "archive/crc32.h"
#include "pack/pack.h"
#include "write/encrypt.h"

namespace zok::write {
namespace {

// Copies text into a zero-terminated field of size bytes (cut to fit).
void put_text(char* field, size_t size, const std::string& text) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

} // namespace

bool text_to_cp437(const std::string& utf8, size_t limit, std::string* out) {
    if (utf8_to_cp437(utf8, out) != utf8.size()) return false;
    // The record shows its texts on one line: no control characters.
    for (char c : *out)
        if (is_ascii_control(uint8_t(c))) return false;
    return out->size() <= limit;
}

std::string authenticity_date_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    const std::tm* t = std::localtime(&now);
    if (t) local = *t;
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return "";
    return text;
}

std::vector<uint8_t> authenticity_block(const AuthenticityMaker& maker,
                                        const std::string& archive_name, uint32_t image_crc) {
    AuthenticityRecord r;
    put_text(r.date_text, sizeof r.date_text, maker.date_text);
    r.image_crc = image_crc;
    put_text(r.archive_name_text, sizeof r.archive_name_text, archive_name);
    put_text(r.user_name_text, sizeof r.user_name_text, maker.user_name);
    uint8_t record[authenticity_record_size];
    write_authenticity_record(record, r);

    std::vector<uint8_t> data;
    uint8_t method = method_stored;
    if (maker.level > 0) {
        std::unique_ptr<pack::Packer> packer(new pack::Packer());
        pack::PackOptions options;
        options.level = maker.level;
        options.guard_tail = true;
        pack::pack_item(packer.get(), record, sizeof record, false, options, &data);
        pad_to_cipher_blocks(&data);
        if (data.size() < sizeof record) method = pack::pack_method_byte(maker.level);
    }
    if (method == method_stored) data.assign(record, record + sizeof record);
    // A stored record leaves its last byte plain: 304 bytes are 19 blocks.
    encipher_blocks(authenticity_key(), data.data(),
                    data.size() / cipher_block_size * cipher_block_size);

    AuthenticityHeader h;
    h.head.block_type = block_authenticity;
    h.head.header_size = uint16_t(authenticity_header_size + data.size());
    h.version_needed = format_version;
    h.method = method;
    h.authenticity_version = authenticity_scheme_version;
    h.record_crc = ~crc32_update(0xFFFFFFFFu, record, sizeof record);
    uint8_t head[authenticity_header_size];
    write_authenticity_header(head, h);
    put_le16(head, authenticity_header_check(head));

    std::vector<uint8_t> block(sizeof head + data.size());
    std::memcpy(block.data(), head, sizeof head);
    std::memcpy(block.data() + sizeof head, data.data(), data.size());
    return block;
}

} // namespace zok::write
