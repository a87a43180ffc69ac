// reader.cpp - the block walk and the reading of an item's packed data.
//
// The walk takes untrusted bytes: a header may claim any sizes. Each block's
// end is computed in 64 bits; a block that ends at or before its own start,
// or beyond the 32-bit positions of the format, is a broken header, so the
// positions of a walk strictly increase and every walk ends. The reads of a
// block fetch the 32 fixed bytes of a file header (a block of another type
// may be shorter; only its head and, when it has one, its extra size are
// needed) and then the name as kept. Nothing here prints or exits.
#include "archive/reader.h"

#include "archive/crc32.h"
#include "archive/locate.h"

namespace zok {

namespace {

constexpr uint64_t largest_position = 0xFFFFFFFFu;
constexpr size_t name_length_at = 26;  // offset of name_length in a file header

} // namespace

ReadStatus read_at(const ArchiveReader& r, uint32_t position, void* buffer, size_t size,
                   size_t* got) {
    return r.source.read_at(r.source.context, position, buffer, size, got) ? ReadStatus::ok
                                                                          : ReadStatus::read_error;
}

ReadStatus find_marker(const ByteSource& source, uint32_t search_limit, uint8_t* buffer,
                       uint32_t* marker_offset) {
    size_t got = 0;
    if (!source.read_at(source.context, 0, buffer, marker_size, &got)) return ReadStatus::read_error;
    if (got == marker_size && is_marker(buffer)) {
        *marker_offset = 0;
        return ReadStatus::ok;
    }
    return locate_archive(source, search_limit, buffer, marker_offset)
               ? ReadStatus::ok
               : ReadStatus::no_archive;
}

ReadStatus begin_volume(ArchiveReader& r, uint32_t marker_offset) {
    uint8_t bytes[marker_size + main_header_size];
    size_t got = 0;
    ReadStatus status = read_at(r, marker_offset, bytes, sizeof bytes, &got);
    if (status != ReadStatus::ok) return status;
    if (got < marker_size || !is_marker(bytes)) return ReadStatus::no_archive;
    if (got < sizeof bytes) return ReadStatus::cut_short;
    const uint8_t* main = bytes + marker_size;
    read_main_header(main, main_header_size, &r.main);
    if (r.options.check_main_header &&
        (r.main.head.block_type != block_main || main_header_check(main) != r.main.head.header_check))
        return ReadStatus::broken_header;
    uint64_t size = 0;
    if (!r.source.size(r.source.context, &size)) return ReadStatus::read_error;
    r.volume_size = size;
    r.volume_start = marker_offset;
    uint64_t first = uint64_t(marker_offset) + marker_size +
                     (r.main.head.header_size > main_header_size ? r.main.head.header_size
                                                                 : main_header_size);
    if (first > largest_position) return ReadStatus::broken_header;
    r.first_block = uint32_t(first);
    r.next_block_position = r.first_block;
    return ReadStatus::ok;
}

ReadStatus next_entry(ArchiveReader& r) {
    for (;;) {
        const uint32_t start = r.next_block_position;
        uint8_t fixed[file_header_size];
        size_t got = 0;
        ReadStatus status = read_at(r, start, fixed, sizeof fixed, &got);
        if (status != ReadStatus::ok) return status;
        if (got == 0) {
            // The end of this volume. An entry that goes on in the next one
            // was passed over here: the volume change reads its next part.
            if (entry_continues(r) && r.volume_change.change != nullptr)
                return r.volume_change.change(r.volume_change.context);
            return ReadStatus::end;
        }

        BlockHead head;
        if (!read_block_head(fixed, got, &head)) return ReadStatus::cut_short;
        if (r.options.refuse_small_header_size && head.header_size < block_head_size)
            return ReadStatus::broken_header;

        if (head.block_type != block_file) {
            uint32_t extra = 0;
            if (head.block_flags & flag_has_extra_size) {
                if (got < block_head_size + 4) return ReadStatus::cut_short;
                extra = get_le32(fixed + block_head_size);
            }
            const uint64_t next = next_block_position(start, head, extra);
            // A block that does not move the walk forward would be read
            // again and again.
            if (next <= start || next > largest_position) return ReadStatus::broken_header;
            r.next_block_position = uint32_t(next);
            continue;
        }

        FileHeader header;
        if (!read_file_header(fixed, got, &header)) return ReadStatus::cut_short;
        const size_t keep = header.name_length < file_name_kept ? header.name_length : file_name_kept;
        char name[file_name_kept + 1];
        size_t name_got = 0;
        status = read_at(r, start + uint32_t(file_header_size), name, keep, &name_got);
        if (status != ReadStatus::ok) return status;
        name[name_got] = '\0';

        if (r.options.check_with_kept_name_length) put_le16(fixed + name_length_at, uint16_t(keep));
        if (file_header_check(fixed, reinterpret_cast<const uint8_t*>(name), name_got) !=
            header.head.header_check)
            return ReadStatus::broken_header;
        if (r.options.data_must_fit && name_got < keep) return ReadStatus::cut_short;

        uint64_t data = uint64_t(start) + header.head.header_size;
        const uint64_t behind_name = uint64_t(start) + file_header_size + name_got;
        if (!r.options.data_at_header_size && data < behind_name) data = behind_name;
        const uint64_t next = data + header.packed_size;
        if (next <= start || next > largest_position) return ReadStatus::broken_header;
        if (r.options.data_must_fit && next > r.volume_size) return ReadStatus::cut_short;

        r.entry = header;
        for (size_t i = 0; i <= name_got; ++i) r.name[i] = name[i];
        r.block_start = start;
        r.data_start = uint32_t(data);
        r.next_block_position = uint32_t(next);
        return ReadStatus::ok;
    }
}

// ---- an item's packed data --------------------------------------------------

EntryStream entry_stream(ArchiveReader& r, CipherState* cipher) {
    EntryStream s;
    s.archive = &r;
    s.position = r.data_start;
    s.packed_left = int32_t(r.entry.packed_size);
    s.unpacked_left = int32_t(r.entry.unpacked_size);
    s.cipher = cipher;
    s.follows_volumes = true;
    return s;
}

EntryStream item_stream(ArchiveReader& r, uint32_t position, uint32_t packed_size,
                        int32_t unpacked_size) {
    EntryStream s;
    s.archive = &r;
    s.position = position;
    s.packed_left = int32_t(packed_size);
    s.unpacked_left = unpacked_size;
    return s;
}

size_t read_packed(EntryStream& s, uint8_t* destination, size_t count) {
    size_t delivered = 0;
    while (count > 0 && s.status == ReadStatus::ok && !s.stopped) {
        size_t n = s.packed_left > 0 ? size_t(s.packed_left) : 0;
        if (n > count) n = count;
        size_t got = 0;
        if (n > 0) {
            ReadStatus status = read_at(*s.archive, s.position, destination + delivered, n, &got);
            if (status != ReadStatus::ok) {
                s.status = status;
                break;
            }
        }
        delivered += got;
        count -= got;
        s.position += uint32_t(got);
        s.packed_left -= int32_t(got);
        // The rest of a request that runs over the end of this volume's part
        // comes from the next volume; otherwise one read per call, even when
        // it delivered less than asked.
        ArchiveReader& r = *s.archive;
        if (s.packed_left != 0 || !s.follows_volumes || !entry_continues(r) ||
            r.volume_change.change == nullptr)
            break;
        ReadStatus status = r.volume_change.change(r.volume_change.context);
        if (status != ReadStatus::ok) {
            s.status = status;
            break;
        }
        s.position = r.data_start;
        s.packed_left = int32_t(r.entry.packed_size);
    }
    if (s.after_read != nullptr && !s.stopped && s.status == ReadStatus::ok && !s.after_read(s.context))
        s.stopped = true;
    if (s.stopped || s.status != ReadStatus::ok) return 0;
    // Deciphered after all reads, in 16-byte blocks from the start: every
    // request but an item's last is a multiple of 16 bytes and filled whole,
    // so the blocks stay aligned over volume changes. A last partial block is
    // deciphered only where the request leaves room for it.
    if (s.cipher != nullptr && s.cipher->decryption_on != 0) {
        const size_t room = delivered + count;
        for (size_t at = 0; at < delivered && at + cipher_block_size <= room; at += cipher_block_size)
            decrypt_block(s.cipher, destination + at);
    }
    return delivered;
}

void write_unpacked(EntryStream& s, const uint8_t* data, size_t count) {
    if (s.stopped || s.status != ReadStatus::ok) return;
    s.crc = crc32_update(s.crc, data, count);
    if (s.sink != nullptr && !s.sink(s.context, data, count)) s.stopped = true;
}

UnpackIo stream_io(EntryStream& s) {
    return {[](void* c, uint8_t* d, size_t n) { return read_packed(*static_cast<EntryStream*>(c), d, n); },
            [](void* c, const uint8_t* d, size_t n) { write_unpacked(*static_cast<EntryStream*>(c), d, n); },
            &s};
}

void copy_stored(EntryStream& s, uint8_t* buffer, size_t size) {
    for (;;) {
        size_t n = read_packed(s, buffer, size);
        if (n == 0) break;
        size_t limit = s.unpacked_left > 0 ? size_t(s.unpacked_left) : 0;
        if (n > limit) n = limit;
        write_unpacked(s, buffer, n);
        s.unpacked_left -= int32_t(n);
    }
}

void unpack_stream(EntryStream& s, Workspace& w, bool solid) {
    unpack_file(&w.unpacker, w.window, sizeof w.window, w.input, solid, s.unpacked_left, stream_io(s));
}

} // namespace zok
