// archive.cpp - the installer's search for its archive, its authenticity
// check, its script and its data path.
//
// The search compares only the first four bytes of the marker, as the
// installer always has, so the program must not hold those four bytes in a
// row anywhere (a test greps the binary); the first byte comes from
// marker_first_byte(), kept apart from the others. The search window is
// read piece by piece into a buffer of the search's own: a later volume
// that is a program is searched in the middle of an entry, whose data the
// decompressor's window (the DOS module's search buffer) still holds.
// Each look for the marker's first byte
// scans to the end of the search window: the small DOS module stopped a
// look after 32,000 bytes, which in a larger module would end the search
// inside its own image, at any long stretch without that byte.
//
// Every read names its position (the shared reader's rule), so the
// authenticity check of a new volume, made in the middle of an entry, moves
// nothing the entry relies on.
#include "installer/archive.h"

#include <cstdlib>
#include <cstring>

#include "archive/authenticity_check.h"
#include "archive/crc32.h"
#include "installer/events.h"
#include "installer/interpreter.h"
#include "installer/progress.h"
#include "installer/variables.h"
#include "platform/file.h"

namespace installer {

namespace {

constexpr uint32_t search_start = 7;
constexpr size_t search_piece = 16384;
constexpr size_t compared_marker_bytes = 4;
constexpr uint8_t oldest_comment_version = 15;
constexpr uint8_t last_comment_method = '5';

// The search window, read piece by piece.
struct SearchWindow {
    platform::File file;
    uint8_t* piece;        // search_piece bytes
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
    uint32_t want = w.limit - position < search_piece ? w.limit - position : uint32_t(search_piece);
    size_t got = 0;
    if (platform::file_read_at(w.file, search_start + position, w.piece, want, &got) !=
        platform::IoStatus::ok) {
        w.failed = true;
        return false;
    }
    w.piece_start = position;
    w.piece_size = uint32_t(got);
    return count <= got;
}

// The marker's offset in the program's search window; false without one.
bool search_marker(Installer& s, uint32_t* offset) {
    uint8_t piece[search_piece];
    SearchWindow w = {s.run.archive.file, piece, inst_search_limit, 0, 0, false};
    const uint8_t first = zok::marker_first_byte();
    const uint8_t* tail = zok::marker_tail();
    const uint8_t* window = piece;
    uint32_t position = 0;
    for (;;) {
        // The next byte equal to the marker's first.
        bool found = false;
        while (position < w.limit) {
            if (!cover(w, position, 1)) break;
            uint32_t piece_end = w.piece_start + w.piece_size;
            uint32_t end = w.limit < piece_end ? w.limit : piece_end;
            const uint8_t* from = window + (position - w.piece_start);
            const void* hit = memchr(from, first, end - position);
            if (hit != nullptr) {
                position += uint32_t(static_cast<const uint8_t*>(hit) - from);
                found = true;
                break;
            }
            position = end;
        }
        if (w.failed) raise_error(s, InstallError::read_failed);
        if (!found || !cover(w, position, compared_marker_bytes)) return false;
        const uint8_t* at = window + (position - w.piece_start);
        if (memcmp(at + 1, tail, compared_marker_bytes - 1) == 0) {
            *offset = search_start + position;
            return true;
        }
        ++position;
    }
}

bool is_program(const uint8_t* p) {
    return (p[0] == 'M' && p[1] == 'Z') || (p[0] == 0x7F && p[1] == 'E' && p[2] == 'L' && p[3] == 'F');
}

// The comment's sink: the text stays in the window, where it was unpacked.
void count_comment(void* context, const uint8_t*, size_t count) {
    *static_cast<uint32_t*>(context) += uint32_t(count);
}

// ---- the data path ------------------------------------------------------------

size_t read_packed(void* context, uint8_t* destination, size_t count) {
    Installer& s = *static_cast<Installer*>(context);
    if (s.ending) return 0;
    size_t got = zok::read_packed(s.run.stream, destination, count);
    zok::ReadStatus status = s.run.stream.status;
    // A volume change that failed has raised its own error.
    if (status != zok::ReadStatus::ok && !s.ending) exit_program(s, exit_packed_read_failed);
    if (s.run.output_mode != OutputMode::to_memory) poll_keys(s);
    return s.ending ? 0 : got;
}

void write_unpacked(void* context, const uint8_t* data, size_t count) {
    Installer& s = *static_cast<Installer*>(context);
    if (s.ending) return;
    if (s.run.output_mode == OutputMode::write) {
        size_t written = 0;
        if (platform::file_write(s.run.output, data, count, &written) != platform::IoStatus::ok ||
            written != count) {
            exit_program(s, exit_unpacked_write_failed);
            return;
        }
    }
    s.run.written += uint32_t(count);
    zok::write_unpacked(s.run.stream, data, count);
    update_progress(s);
}

} // namespace

zok::WalkOptions installer_walk_options() {
    zok::WalkOptions o;
    o.check_main_header = true;
    o.refuse_small_header_size = true;
    o.check_with_kept_name_length = true;
    o.data_at_header_size = true;
    return o;
}

bool find_archive(Installer& s) {
    zok::ArchiveReader& r = s.run.archive;
    uint8_t head[zok::marker_size];
    size_t got = 0;
    if (platform::file_read_at(r.file, 0, head, sizeof head, &got) != platform::IoStatus::ok) {
        raise_error(s, InstallError::read_failed);
        return false;
    }
    if (got < sizeof head) return false;
    uint32_t offset = 0;
    if (!zok::is_marker(head) && (!is_program(head) || !search_marker(s, &offset))) return false;
    switch (zok::begin_volume(r, offset)) {
    case zok::ReadStatus::ok: return true;
    case zok::ReadStatus::read_error: raise_error(s, InstallError::read_failed); return false;
    default: return false;
    }
}

void check_authenticity(Installer& s) {
    zok::ArchiveReader& r = s.run.archive;
    if (!(r.main.head.block_flags & zok::main_has_authenticity)) return;
    // A packed record needs a decompressor of its own; without memory for
    // one it fails its test.
    if (s.run.record_work == nullptr)
        s.run.record_work = static_cast<zok::Workspace*>(calloc(1, sizeof(zok::Workspace)));
    zok::AuthenticityRules rules;
    rules.accept_older_versions = true;
    rules.check_image = true;
    zok::AuthenticityResult result = zok::check_authenticity_block(r, rules, s.run.record_work);
    switch (result.read_failure) {
    case zok::AuthenticityReadFailure::none: break;
    case zok::AuthenticityReadFailure::packed_record: exit_program(s, exit_packed_read_failed); return;
    case zok::AuthenticityReadFailure::block:
    case zok::AuthenticityReadFailure::image: raise_error(s, InstallError::read_failed); return;
    }
    if (result.outcome != zok::AuthenticityOutcome::ok) {
        set_variable(s, "AVPresent", "-1");
        return;
    }
    set_variable(s, "AVPresent", "1");
    set_variable(s, "AVArcName", result.record.archive_name_text);
    set_variable(s, "AVDate", result.record.date_text);
    set_variable(s, "AVUserName", result.record.user_name_text);
}

void load_script(Installer& s) {
    zok::ArchiveReader& r = s.run.archive;
    if (!(r.main.head.block_flags & zok::main_has_comment)) return;
    // The comment block: the first block of its type behind the main
    // header's fixed part, or the block where the walk can go no further.
    // Each step moves forward by header_size (at least 7), so it ends.
    uint64_t position = uint64_t(r.volume_start) + zok::marker_size + zok::main_header_size;
    uint8_t bytes[zok::comment_header_size];
    size_t got = 0;
    for (;;) {
        if (position > 0xFFFFFFFFu) {
            got = 0;
            break;
        }
        if (zok::read_at(r, uint32_t(position), bytes, sizeof bytes, &got) != zok::ReadStatus::ok) {
            raise_error(s, InstallError::read_failed);
            return;
        }
        zok::BlockHead block;
        if (!zok::read_block_head(bytes, got, &block)) break;
        if (block.block_type == zok::block_comment || block.header_size < zok::block_head_size) break;
        position += block.header_size;
    }
    zok::CommentHeader head;
    if (got < sizeof bytes || !zok::read_comment_header(bytes, got, &head) ||
        head.head.block_type != zok::block_comment ||
        zok::comment_header_check(bytes) != head.head.header_check) {
        raise_error(s, InstallError::damaged_archive);
        return;
    }
    const uint32_t at = uint32_t(position) + uint32_t(zok::comment_header_size);
    const uint32_t size = head.head.header_size > zok::comment_header_size
                              ? head.head.header_size - uint32_t(zok::comment_header_size)
                              : 0;
    uint8_t* text = s.run.work->window;
    uint32_t length = 0;
    uint32_t crc = 0xFFFFFFFFu;
    if (head.method == zok::method_stored) {
        // header_size is a 16-bit field: the text fits in the window.
        if (zok::read_at(r, at, text, size, &got) != zok::ReadStatus::ok) {
            raise_error(s, InstallError::read_failed);
            return;
        }
        length = uint32_t(got);
        crc = zok::crc32_update(crc, text, length);
    } else {
        if (head.version_needed < oldest_comment_version || head.version_needed > zok::format_version ||
            head.method > last_comment_method)
            return;
        // Unpacked to memory: the text of at most 65,535 bytes is the
        // window's first bytes, a new stream that never wraps.
        s.run.output_mode = OutputMode::to_memory;
        s.run.stream = zok::item_stream(r, at, size, int32_t(head.text_size));
        s.run.stream.sink = count_comment;
        s.run.stream.sink_context = &length;
        s.run.cipher.decryption_on = 0;
        zok::UnpackIo io = installation_io(s);
        zok::unpack_file(&s.run.work->unpacker, s.run.work->window, s.run.work->input, false,
                         int32_t(head.text_size), io);
        s.run.output_mode = OutputMode::write;
        if (s.ending) return;
        if (length > zok::unpack_window_size) length = uint32_t(zok::unpack_window_size);
        crc = s.run.stream.crc;
    }
    if (uint16_t(~crc) != head.text_check) {
        raise_error(s, InstallError::damaged_archive);
        return;
    }
    run_script(s, text, length);
}

zok::UnpackIo installation_io(Installer& s) { return {read_packed, write_unpacked, &s}; }

} // namespace installer
