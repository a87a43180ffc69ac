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
#include "archive/entry_reader.h"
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

// The search window, read piece by piece.
struct SearchWindow {
    zok::ByteSource source;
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
    if (!w.source.read_at(w.source.context, search_start + position, w.piece, want, &got)) {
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
    SearchWindow w = {s.run.archive.source, piece, inst_search_limit, 0, 0, false};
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

// ---- the data path ------------------------------------------------------------

bool after_read(void* context) {
    Installer& s = *static_cast<Installer*>(context);
    if (s.ending) return false;
    poll_keys(s);
    return !s.ending;
}

bool write_output(void* context, const uint8_t* data, size_t count) {
    Installer& s = *static_cast<Installer*>(context);
    if (s.ending) return false;
    if (zok::extract::output_is_open(s.run.output)) {
        size_t written = 0;
        if (platform::file_write(s.run.output.file, data, count, &written) != platform::IoStatus::ok ||
            written != count) {
            exit_program(s, exit_unpacked_write_failed);
            return false;
        }
    }
    s.run.written += uint32_t(count);
    update_progress(s);
    return !s.ending;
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
    if (zok::read_at(r, 0, head, sizeof head, &got) != zok::ReadStatus::ok) {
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
    zok::CommentRules rules;
    rules.place = zok::CommentPlace::first_comment_block;
    rules.length = zok::CommentLength::header_size;
    rules.versions = zok::CommentVersions::packed_from_15;
    zok::CommentResult comment = zok::read_comment(s.run.archive, rules, *s.run.work);
    switch (comment.outcome) {
    case zok::CommentOutcome::none:
    case zok::CommentOutcome::other_version: return;
    case zok::CommentOutcome::broken_header:
    case zok::CommentOutcome::text_failed: raise_error(s, InstallError::damaged_archive); return;
    case zok::CommentOutcome::read_failed:
        // The block and a stored text are read as files are; a packed text
        // through the data path, where a failed read ends the program.
        if (comment.text_read && comment.head.method != zok::method_stored) exit_program(s, exit_packed_read_failed);
        else raise_error(s, InstallError::read_failed);
        return;
    case zok::CommentOutcome::ok: break;
    }
    run_script(s, s.run.work->window, comment.length);
}

zok::EntryReading installation_reading(Installer& s) {
    zok::EntryReading how;
    how.cipher = &s.run.cipher;
    if (s.run.password[0] != '\0') {
        how.password = s.run.password;
        how.password_length = strlen(s.run.password);
    }
    how.sink = write_output;
    how.after_read = after_read;
    how.context = &s;
    return how;
}

} // namespace installer
