// writer.cpp - builds ZOK archives block by block into memory or a file.
//
// Every header is assembled in a local byte buffer with explicit
// little-endian stores and then appended in one piece. Entries read from a
// file go out in 64 KiB pieces behind a header whose sizes, CRC and check are
// still zero; once the input is used up those fields are patched in place,
// so an entry never has to fit in memory.
//
// Positions and sizes are 32-bit and header sizes 16-bit, as in the format:
// what does not fit marks the output failed with its status left at ok (a
// limit, not an I/O error) instead of wrapping around. Once the output has
// failed, every further call does nothing, so a caller may check the failure
// once at the end.
#include "write/writer.h"

#include <cstring>

#include "archive/crc32.h"
#include "archive/format.h"

namespace zok::write {

namespace {

constexpr size_t copy_piece = 64 * 1024;
constexpr uint64_t max_position = 0xFFFFFFFFu;
// Readers take an entry's sizes as signed 32-bit numbers.
constexpr uint64_t max_entry_size = 0x7FFFFFFF;

void fail(WriterOutput* out, platform::IoStatus status) {
    if (out->failed) return;
    out->failed = true;
    out->status = status;
}

void fail_limit(WriterOutput* out) { out->failed = true; }

uint32_t crc_complemented(const void* data, size_t size) {
    return ~crc32_update(0xFFFFFFFFu, data, size);
}

bool is_dataless(uint8_t attributes) {
    return (attributes & (zok::dos_attr_directory | zok::dos_attr_volume_label)) != 0;
}

// Where the next byte of a memory output goes: behind whatever it holds.
void sync_memory_position(WriterOutput* out) {
    if (out->memory && out->memory->size() <= max_position)
        out->position = uint32_t(out->memory->size());
}

// Fills the fixed part of a file header for the entry. Sizes, CRC and the
// check are filled by the caller.
void fill_file_header(const Entry& entry, uint32_t packed_size, uint32_t unpacked_size,
                      uint32_t data_crc, uint8_t fixed[file_header_size]) {
    FileHeader h;
    h.head.block_type = block_file;
    h.head.block_flags = uint16_t(flag_has_extra_size | entry.extra_flags);
    h.head.header_size =
        uint16_t(file_header_size + entry.name.size() + entry.header_tail.size());
    h.packed_size = packed_size;
    h.unpacked_size = entry.override_unpacked_size ? entry.unpacked_size : unpacked_size;
    h.host_system = entry.host_system;
    h.data_crc = entry.override_data_crc ? entry.data_crc : data_crc;
    h.file_time = entry.file_time;
    h.version_needed = entry.version_needed;
    h.method = entry.method;
    h.name_length = uint16_t(entry.name.size());
    h.attributes = entry.attributes | uint32_t(entry.unix_mode) << 16;
    write_file_header(fixed, h);

    // The check covers the name as stored, all of it: a reader that keeps
    // only 79 bytes computes a different value for a longer name.
    uint16_t check = file_header_check(
        fixed, reinterpret_cast<const uint8_t*>(entry.name.data()), entry.name.size());
    if (entry.corrupt_header_check) check = uint16_t(~check);
    put_le16(fixed, check);
}

// Writes the whole header (fixed part, name, tail) of an entry. Returns the
// position of the header, or false when the header cannot be represented.
bool append_file_header(ArchiveWriter* w, const Entry& entry, uint32_t packed_size,
                        uint32_t unpacked_size, uint32_t data_crc, uint32_t* header_at) {
    if (file_header_size + entry.name.size() + entry.header_tail.size() > 0xFFFF) {
        fail_limit(&w->out);
        return false;
    }
    uint8_t fixed[file_header_size];
    fill_file_header(entry, packed_size, unpacked_size, data_crc, fixed);
    *header_at = w->out.position;
    writer_append(w, fixed, sizeof fixed);
    writer_append(w, entry.name.data(), entry.name.size());
    writer_append(w, entry.header_tail.data(), entry.header_tail.size());
    return !w->out.failed;
}

} // namespace

void writer_append(ArchiveWriter* w, const void* data, size_t size) {
    WriterOutput* out = &w->out;
    if (out->failed || size == 0) return;
    if (uint64_t(out->position) + size > max_position) {
        fail_limit(out);
        return;
    }
    if (out->memory) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        out->memory->insert(out->memory->end(), bytes, bytes + size);
        out->position = uint32_t(out->memory->size());
        return;
    }
    size_t written = 0;
    platform::IoStatus status = platform::file_write(out->file, data, size, &written);
    if (status == platform::IoStatus::ok && written != size)
        status = platform::IoStatus::disk_full; // the device took no more
    if (status != platform::IoStatus::ok) {
        fail(out, status);
        return;
    }
    out->position += uint32_t(size);
}

void writer_patch(ArchiveWriter* w, uint32_t position, const void* data, size_t size) {
    WriterOutput* out = &w->out;
    if (out->failed || size == 0) return;
    if (uint64_t(position) + size > out->position) {
        fail(out, platform::IoStatus::io_error); // only bytes already written
        return;
    }
    if (out->memory) {
        std::memcpy(out->memory->data() + position, data, size);
        return;
    }
    platform::IoStatus status = platform::file_seek(out->file, position);
    size_t written = 0;
    if (status == platform::IoStatus::ok)
        status = platform::file_write(out->file, data, size, &written);
    if (status == platform::IoStatus::ok && written != size) status = platform::IoStatus::disk_full;
    if (status == platform::IoStatus::ok) status = platform::file_seek(out->file, out->position);
    if (status != platform::IoStatus::ok) fail(out, status);
}

void writer_begin(ArchiveWriter* w, const ArchiveOptions& options) {
    WriterOutput* out = &w->out;
    if (out->memory) {
        sync_memory_position(out);
    } else if (!out->failed) {
        // A file may already hold a stub written through the same handle.
        platform::IoStatus status = platform::file_tell(out->file, &out->position);
        if (status != platform::IoStatus::ok) fail(out, status);
    }

    const bool comment_packed = options.comment_method != method_stored;
    const size_t comment_data_size =
        comment_packed ? options.comment_data.size() : options.comment.size();
    if (options.comment.size() > 0xFFFF ||
        comment_data_size > 0xFFFF - main_header_size - comment_header_size) {
        fail_limit(out);
        return;
    }
    const bool has_comment = !options.comment.empty();
    const size_t comment_block_size = has_comment ? comment_header_size + comment_data_size : 0;

    uint8_t marker[marker_size];
    make_marker(marker);
    w->archive_start = out->position;
    writer_append(w, marker, sizeof marker);

    // The authenticity flag is not derived from authenticity_position: the
    // caller sets it through extra_main_flags, so either can be crafted alone.
    MainHeader main;
    main.head.block_type = block_main;
    main.head.block_flags = uint16_t((has_comment ? main_has_comment : 0) |
                                     (options.solid ? main_is_solid : 0) |
                                     options.extra_main_flags);
    main.head.header_size = uint16_t(main_header_size + comment_block_size);
    main.authenticity_position = options.authenticity_position;
    uint8_t main_bytes[main_header_size];
    write_main_header(main_bytes, main);
    uint16_t check = main_header_check(main_bytes);
    if (options.corrupt_main_check) check = uint16_t(~check);
    put_le16(main_bytes, check);
    w->main_header_at = out->position;
    w->main_flags = main.head.block_flags;
    w->main_header_size = main.head.header_size;
    writer_append(w, main_bytes, sizeof main_bytes);

    if (!has_comment) return;
    CommentHeader comment;
    comment.head.block_type = block_comment;
    comment.head.header_size = uint16_t(comment_block_size);
    comment.text_size = uint16_t(options.comment.size());
    comment.version_needed = format_version;
    comment.method = options.comment_method;
    comment.text_check =
        uint16_t(crc_complemented(options.comment.data(), options.comment.size()));
    uint8_t comment_bytes[comment_header_size];
    write_comment_header(comment_bytes, comment);
    check = comment_header_check(comment_bytes);
    if (options.corrupt_comment_check) check = uint16_t(~check);
    put_le16(comment_bytes, check);
    writer_append(w, comment_bytes, sizeof comment_bytes);
    if (comment_packed)
        writer_append(w, options.comment_data.data(), options.comment_data.size());
    else
        writer_append(w, options.comment.data(), options.comment.size());
}

void writer_mark_authenticity(ArchiveWriter* w, uint32_t authenticity_position) {
    MainHeader main;
    main.head.block_type = block_main;
    main.head.block_flags = uint16_t(w->main_flags | main_has_authenticity);
    main.head.header_size = w->main_header_size;
    main.authenticity_position = authenticity_position;
    uint8_t bytes[main_header_size];
    write_main_header(bytes, main);
    put_le16(bytes, main_header_check(bytes));
    writer_patch(w, w->main_header_at, bytes, sizeof bytes);
    w->main_flags = main.head.block_flags;
}

void writer_add_entry(ArchiveWriter* w, const Entry& entry, const std::string& data) {
    // Directories and volume labels never carry data, whatever is passed.
    const size_t size = is_dataless(entry.attributes) ? 0 : data.size();
    if (size > max_position) {
        fail_limit(&w->out);
        return;
    }
    uint32_t header_at = 0;
    if (!append_file_header(w, entry, uint32_t(size), uint32_t(size),
                            crc_complemented(data.data(), size), &header_at))
        return;
    writer_append(w, data.data(), size);
}

void writer_add_packed_entry(ArchiveWriter* w, const Entry& entry, const std::vector<uint8_t>& packed,
                             uint32_t unpacked_size, uint32_t data_crc) {
    writer_add_packed_entry(w, entry, packed.data(), packed.size(), unpacked_size, data_crc);
}

void writer_add_packed_entry(ArchiveWriter* w, const Entry& entry, const uint8_t* packed,
                             size_t packed_size, uint32_t unpacked_size, uint32_t data_crc) {
    if (packed_size > max_position) {
        fail_limit(&w->out);
        return;
    }
    uint32_t header_at = 0;
    if (!append_file_header(w, entry, uint32_t(packed_size), unpacked_size, data_crc, &header_at))
        return;
    writer_append(w, packed, packed_size);
}

void writer_add_entry_header(ArchiveWriter* w, const Entry& entry, uint32_t packed_size,
                             uint32_t unpacked_size, uint32_t data_crc) {
    uint32_t header_at = 0;
    append_file_header(w, entry, packed_size, unpacked_size, data_crc, &header_at);
}

void writer_patch_entry_header(ArchiveWriter* w, uint32_t header_at, const Entry& entry,
                               uint32_t packed_size, uint32_t unpacked_size, uint32_t data_crc) {
    uint8_t fixed[file_header_size];
    fill_file_header(entry, packed_size, unpacked_size, data_crc, fixed);
    writer_patch(w, header_at, fixed, sizeof fixed);
}

bool writer_add_entry_from_file(ArchiveWriter* w, const Entry& entry, platform::File input,
                                void (*piece_read)(void* context, size_t bytes), void* context) {
    uint32_t header_at = 0;
    // A header that cannot be written is an output failure, not an input one.
    if (!append_file_header(w, entry, 0, 0, 0, &header_at)) return true;
    if (is_dataless(entry.attributes)) return true;

    std::vector<uint8_t> piece(copy_piece);
    uint64_t total = 0;
    uint32_t crc = 0xFFFFFFFFu;
    for (;;) {
        size_t got = 0;
        platform::IoStatus status = platform::file_read(input, piece.data(), piece.size(), &got);
        if (status != platform::IoStatus::ok) {
            fail(&w->out, status);
            return false;
        }
        if (got == 0) break;
        total += got;
        if (total > max_entry_size) {
            fail_limit(&w->out); // too large for the readers' sizes: not a read error
            return false;
        }
        crc = crc32_update(crc, piece.data(), got);
        if (piece_read) piece_read(context, got);
        writer_append(w, piece.data(), got);
        if (w->out.failed) return true; // a write error, not an input error
    }

    uint8_t fixed[file_header_size];
    fill_file_header(entry, uint32_t(total), uint32_t(total), ~crc, fixed);
    writer_patch(w, header_at, fixed, sizeof fixed);
    return true;
}

void writer_add_raw_block(ArchiveWriter* w, uint8_t block_type, uint16_t block_flags,
                          const std::string& body, const std::string& data,
                          bool corrupt_check) {
    std::vector<uint8_t> header(block_head_size + body.size());
    std::memcpy(header.data() + block_head_size, body.data(), body.size());
    if (block_flags & flag_has_extra_size) {
        if (data.size() > max_position) {
            fail_limit(&w->out);
            return;
        }
        if (body.size() < 4) header.resize(block_head_size + 4, 0);
        put_le32(header.data() + block_head_size, uint32_t(data.size()));
    }
    if (header.size() > 0xFFFF) {
        fail_limit(&w->out);
        return;
    }
    BlockHead head;
    head.block_type = block_type;
    head.block_flags = block_flags;
    head.header_size = uint16_t(header.size());
    write_block_head(header.data(), head);
    uint16_t check = header_check_of(header.data() + 2, header.size() - 2, nullptr, 0);
    if (corrupt_check) check = uint16_t(~check);
    put_le16(header.data(), check);
    writer_append(w, header.data(), header.size());
    writer_append(w, data.data(), data.size());
}

std::vector<uint8_t> build_archive(const ArchiveOptions& options,
                                   const std::vector<std::pair<Entry, std::string>>& entries) {
    std::vector<uint8_t> bytes;
    ArchiveWriter w;
    w.out.memory = &bytes;
    writer_begin(&w, options);
    for (const auto& e : entries) writer_add_entry(&w, e.first, e.second);
    return bytes;
}

} // namespace zok::write
