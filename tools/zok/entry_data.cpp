// entry_data.cpp - packing, padding and enciphering one entry.
//
// Enciphered data is padded to whole 16-byte blocks, and the padding lies
// behind the last symbol of packed data, where the decoder looks for a table
// header of the next solid entry: such streams are packed with a guard
// symbol at their end, so the padding is never read as one. Every enciphered
// entry is enciphered from a fresh key of the password, solid ones included,
// since readers set the key up again before every entry.
#include "tools/zok/entry_data.h"

#include "archive/crc32.h"
#include "archive/format.h"
#include "tools/zok/encrypt.h"

namespace zok {

bool prepare_entry(EntryPacking* p, const EntrySettings& settings, const Entry& entry,
                   const std::vector<uint8_t>& data, EntryData* out, std::string* message) {
    out->entry = entry;
    out->data.clear();
    out->split_limit = 0;
    const bool dataless = (entry.attributes & (platform::dos_attr_directory |
                                               platform::dos_attr_volume_label)) != 0;
    const uint32_t size = dataless ? 0 : uint32_t(data.size());
    out->unpacked_size = size;
    out->data_crc = ~crc32_update(0xFFFFFFFFu, data.data(), size);
    if (size == 0) {
        out->entry.method = method_stored;
        return true;
    }
    const bool encrypt = !settings.password.empty();

    bool packed = false;
    if (settings.level > 0) {
        const bool solid = settings.solid && p->stream_started;
        pack::PackOptions options;
        options.level = settings.level;
        options.audio = settings.audio;
        options.guard_tail = encrypt;
        pack::pack_item(p->packer.get(), data.data(), size, solid, options, &out->data);
        size_t packed_size = encrypt ? cipher_padded_size(out->data.size()) : out->data.size();
        size_t stored_size = encrypt ? cipher_padded_size(size) : size;
        // A solid stream goes on through every entry: none may leave it.
        packed = settings.solid || packed_size < stored_size;
        if (packed) {
            out->entry.method = pack::pack_method_byte(settings.level);
            if (solid)
                out->entry.extra_flags = uint16_t(out->entry.extra_flags | file_solid_with_previous);
            p->stream_started = true;
            if (encrypt) pad_to_cipher_blocks(&out->data);
            out->split_limit = uint32_t(out->data.size());
            if (settings.measure_span) {
                SpanResult r = measure_request_span(&p->span, out->data.data(), out->data.size(),
                                                    solid, size);
                if (r.crc != out->data_crc) {
                    *message = "internal error: the packed data of " + entry.name +
                               " does not unpack to the file";
                    return false;
                }
                out->split_limit = r.requested;
            }
        }
    }
    if (!packed) {
        out->entry.method = method_stored;
        out->data.assign(data.begin(), data.begin() + size);
        if (encrypt) pad_to_cipher_blocks(&out->data);
        // A reader copies stored data up to its unpacked size; the padding
        // behind it stays with the last part.
        out->split_limit = size;
    }
    if (encrypt) {
        out->entry.extra_flags = uint16_t(out->entry.extra_flags | file_is_encrypted);
        encipher_blocks(settings.password, out->data.data(), out->data.size());
    }
    return true;
}

} // namespace zok
