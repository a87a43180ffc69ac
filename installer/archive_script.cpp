// archive_script.cpp - the installer's search for its archive and the
// script read from the archive comment.
//
// The search compares only the first four bytes of the marker, as the
// installer always has, so the program must not hold those four bytes in a
// row anywhere (a test greps the binary); the first byte comes from
// marker_first_byte(), kept apart from the others. The installer's file is
// larger than the work area, so the search window is read piece by piece
// into it. Each look for the marker's first byte scans to the end of the
// window: the small DOS module stopped a look after 32,000 bytes, which in
// a larger module would end the search inside its own image, at any long
// stretch without that byte.
#include "installer/archive_script.h"

#include <cstdlib>
#include <cstring>

#include "archive/crc32.h"
#include "archive/unpack.h"
#include "installer/events.h"
#include "installer/interpreter.h"
#include "platform/file.h"

namespace installer {

namespace {

constexpr uint32_t search_start = 7;
constexpr size_t search_piece = zok::unpack_window_size;

// The search window, read piece by piece into the work area.
struct SearchWindow {
    Installer* s;
    uint32_t limit;        // bytes of the window (from search_start)
    uint32_t piece_start;  // window position of the piece's first byte
    uint32_t piece_size;
    bool failed;
};

// Makes the piece cover position..position+count-1 when the file has those
// bytes; false when it does not (or a read failed).
bool cover(SearchWindow& w, uint32_t position, uint32_t count) {
    if (position + count > w.limit) return false;
    if (position >= w.piece_start && position + count <= w.piece_start + w.piece_size) return true;
    platform::File f = w.s->run.archive;
    uint32_t want = w.limit - position < search_piece ? w.limit - position : uint32_t(search_piece);
    size_t got = 0;
    if (platform::file_seek(f, search_start + position) != platform::IoStatus::ok ||
        platform::file_read(f, w.s->run.work_area, want, &got) != platform::IoStatus::ok) {
        w.failed = true;
        return false;
    }
    w.piece_start = position;
    w.piece_size = uint32_t(got);
    return count <= got;
}

bool read_exact(Installer& s, void* buffer, size_t size, size_t* got) {
    *got = 0;
    while (*got < size) {
        size_t n = 0;
        if (platform::file_read(s.run.archive, static_cast<uint8_t*>(buffer) + *got, size - *got,
                                &n) != platform::IoStatus::ok) {
            raise_error(s, 5);
            return false;
        }
        if (n == 0) break;
        *got += n;
    }
    return true;
}

// The marker's offset in the executable's search window; false without one.
bool search_marker(Installer& s, uint32_t* offset) {
    SearchWindow w = {&s, inst_search_limit, 0, 0, false};
    const uint8_t first = zok::marker_first_byte();
    const uint8_t* tail = zok::marker_tail();
    uint32_t position = 0;
    for (;;) {
        // The next byte equal to the marker's first.
        uint32_t scan_end = w.limit;
        bool found = false;
        while (position < scan_end) {
            if (!cover(w, position, 1)) break;
            uint32_t piece_end = w.piece_start + w.piece_size;
            uint32_t end = scan_end < piece_end ? scan_end : piece_end;
            const uint8_t* from = s.run.work_area + (position - w.piece_start);
            const void* hit = memchr(from, first, end - position);
            if (hit != nullptr) {
                position += uint32_t(static_cast<const uint8_t*>(hit) - from);
                found = true;
                break;
            }
            position = end;
        }
        if (w.failed) raise_error(s, 5);
        if (!found || !cover(w, position, 4)) return false;
        const uint8_t* at = s.run.work_area + (position - w.piece_start);
        if (memcmp(at + 1, tail, 3) == 0) {
            *offset = search_start + position;
            return true;
        }
        ++position;
    }
}

bool is_executable(const uint8_t* p) {
    return (p[0] == 'M' && p[1] == 'Z') || (p[0] == 0x7F && p[1] == 'E' && p[2] == 'L' && p[3] == 'F');
}

// The comment's packed bytes, read from the archive; unpacked into a buffer.
struct CommentRead {
    Installer* s;
    int32_t packed_left;
    uint8_t* text;
    uint32_t used;
    uint32_t capacity;
    uint32_t crc;
};

size_t read_comment_packed(void* context, uint8_t* destination, size_t count) {
    CommentRead& c = *static_cast<CommentRead*>(context);
    if (c.s->ending || c.packed_left <= 0) return 0;
    if (count > size_t(c.packed_left)) count = size_t(c.packed_left);
    size_t got = 0;
    if (platform::file_read(c.s->run.archive, destination, count, &got) != platform::IoStatus::ok) {
        // A failed read of packed data ends the run without a message.
        exit_program(*c.s, 1);
        return 0;
    }
    c.packed_left -= int32_t(got);
    return got;
}

void write_comment_text(void* context, const uint8_t* data, size_t count) {
    CommentRead& c = *static_cast<CommentRead*>(context);
    c.crc = zok::crc32_update(c.crc, data, count);
    size_t room = c.capacity - c.used;
    size_t n = count < room ? count : room;
    memcpy(c.text + c.used, data, n);
    c.used += uint32_t(n);
}

} // namespace

bool find_archive(Installer& s, ArchiveStart* out) {
    uint8_t head[zok::marker_size];
    size_t got = 0;
    if (platform::file_seek(s.run.archive, 0) != platform::IoStatus::ok) {
        raise_error(s, 5);
        return false;
    }
    if (!read_exact(s, head, sizeof head, &got) || got < sizeof head) return false;
    uint32_t offset = 0;
    if (!zok::is_marker(head)) {
        if (!is_executable(head) || !search_marker(s, &offset)) return false;
        if (platform::file_seek(s.run.archive, offset) != platform::IoStatus::ok) {
            raise_error(s, 5);
            return false;
        }
        if (!read_exact(s, head, sizeof head, &got) || got < sizeof head) return false;
    }
    uint8_t main_bytes[zok::main_header_size];
    if (!read_exact(s, main_bytes, sizeof main_bytes, &got) || got < sizeof main_bytes) return false;
    if (!zok::read_main_header(main_bytes, sizeof main_bytes, &out->main)) return false;
    if (zok::main_header_check(main_bytes) != out->main.head.header_check) return false;
    out->marker_offset = offset;
    return true;
}

void load_script(Installer& s, const ArchiveStart& start) {
    if (!(start.main.head.block_flags & zok::main_has_comment)) return;
    uint32_t back = 0;
    if (platform::file_tell(s.run.archive, &back) != platform::IoStatus::ok) {
        raise_error(s, 5);
        return;
    }
    // The comment block: the first block of its type, or the block where
    // the walk can go no further.
    uint8_t bytes[zok::comment_header_size];
    zok::CommentHeader head;
    size_t got = 0;
    for (;;) {
        if (!read_exact(s, bytes, sizeof bytes, &got)) return;
        zok::BlockHead block;
        if (got < zok::block_head_size || !zok::read_block_head(bytes, got, &block)) break;
        if (block.block_type == zok::block_comment || block.header_size < zok::block_head_size) break;
        int64_t skip = int64_t(block.header_size) - int64_t(zok::comment_header_size);
        if (platform::file_skip(s.run.archive, skip) != platform::IoStatus::ok) {
            raise_error(s, 5);
            return;
        }
    }
    if (got < sizeof bytes || !zok::read_comment_header(bytes, got, &head) ||
        head.head.block_type != zok::block_comment ||
        zok::comment_header_check(bytes) != head.head.header_check) {
        raise_error(s, 2);
        return;
    }
    uint32_t size = head.head.header_size > zok::comment_header_size
                        ? head.head.header_size - uint32_t(zok::comment_header_size)
                        : 0;
    uint8_t* text = nullptr;
    uint8_t* unpacked = nullptr;  // a packed comment's text, freed below
    uint32_t length = 0;
    uint32_t crc = 0xFFFFFFFFu;
    if (head.method == zok::method_stored) {
        // The block's size is a 16-bit field: the text fits in the work area.
        if (!read_exact(s, s.run.work_area, size, &got)) return;
        text = s.run.work_area;
        length = uint32_t(got);
        crc = zok::crc32_update(crc, text, length);
    } else {
        if (head.version_needed < 15 || head.version_needed > 20 || head.method > '5') {
            platform::file_seek(s.run.archive, back);
            return;
        }
        unpacked = static_cast<uint8_t*>(malloc(size_t(head.text_size) + 1));
        if (unpacked == nullptr) {
            raise_error(s, 8);
            return;
        }
        CommentRead c = {&s, int32_t(size), unpacked, 0, head.text_size, 0xFFFFFFFFu};
        s.run.output_mode = OutputMode::to_memory;
        zok::UnpackIo io = {read_comment_packed, write_comment_text, &c};
        zok::unpack_file(s.run.unpacker, s.run.work_area, s.run.work_area + zok::unpack_window_size,
                         false, int32_t(head.text_size), io);
        s.run.output_mode = OutputMode::write;
        text = unpacked;
        length = c.used;
        crc = c.crc;
    }
    if (!s.ending && uint16_t(~crc) != head.text_check) raise_error(s, 2);
    if (!s.ending && platform::file_seek(s.run.archive, back) != platform::IoStatus::ok)
        raise_error(s, 5);
    if (!s.ending) run_script(s, text, length);
    free(unpacked);
}

void run_installation(Installer& s, const char* own_path) {
    if (platform::file_open_read(own_path, &s.run.archive) != platform::IoStatus::ok) {
        raise_error(s, 7);
        return;
    }
    ArchiveStart start;
    if (!find_archive(s, &start)) {
        raise_error(s, 2);
        return;
    }
    load_script(s, start);
    if (s.ending) return;
    platform::file_close(&s.run.archive);
}

} // namespace installer
