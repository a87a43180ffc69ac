// archive_in.cpp - opening an archive or a volume set for zok's reading
// commands, and the volume change between the volumes of a set.
//
// The volume change is the reader's callback: it closes the volume that
// ended, opens the next one by name, checks its authenticity block and reads
// its first file header, the continuation of the entry that went on. A
// missing volume ends the reading with a message that names it.
#include "tools/zok/archive_in.h"

#include <cstring>

#include "archive/dos_name.h"
#include "archive/entry_reader.h"
#include "archive/locate.h"
#include "platform/console.h"
#include "platform/file_source.h"
#include "platform/name_case.h"
#include "platform/path.h"
#include "tools/zok/selection.h"

namespace zok_cli {

namespace {

constexpr size_t path_capacity = 4096;

// The archive's name as given, or found ignoring case, or with ".ZOK"
// added when its last component has no extension.
std::string resolve_archive_name(const std::string& given) {
    char found[path_capacity];
    if (platform::resolve_name_ignoring_case(given.c_str(), found, sizeof found)) return found;
    if (platform::path_extension_dot(given) == std::string::npos &&
        platform::resolve_name_ignoring_case((given + ".ZOK").c_str(), found, sizeof found))
        return found;
    return given;
}

// Finds the archive in the open volume (at offset 0 or behind a stub) and
// reads its main header, then checks its authenticity block.
zok::ReadStatus begin_volume_in(ArchiveIn& a) {
    uint64_t size = 0;
    platform::file_size(a.file, &size);
    uint32_t limit = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
    uint8_t window[zok::sfx_search_read];
    uint32_t marker = 0;
    zok::ReadStatus status = zok::find_marker(a.reader.source, limit, window, &marker);
    if (status == zok::ReadStatus::ok) status = zok::begin_volume(a.reader, marker);
    if (status != zok::ReadStatus::ok) return status;
    ++a.volumes;
    if (a.check_authenticity && (a.reader.main.head.block_flags & zok::main_has_authenticity)) {
        if (!a.record_work) a.record_work.reset(new zok::Workspace());
        VolumeAuthenticity v;
        v.volume = a.path;
        v.result = zok::check_authenticity_block(a.reader, zok::AuthenticityRules(),
                                                 a.record_work.get());
        a.authenticity.push_back(v);
    }
    return zok::ReadStatus::ok;
}

bool read_ahead_at(void* context, uint64_t position, void* buffer, size_t size, size_t* got) {
    ReadAhead& r = *static_cast<ReadAhead*>(context);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    *got = 0;
    if (position < r.at || position - r.at + size > r.have) {
        if (size >= sizeof r.buffer / 2) {
            r.have = 0;
            return platform::file_read_at(*r.file, position, buffer, size, got) == platform::IoStatus::ok;
        }
        r.at = position;
        r.have = 0;
        // A failure is the direct read's to report, with what came before it.
        if (platform::file_read_at(*r.file, position, r.buffer, sizeof r.buffer, &r.have) !=
            platform::IoStatus::ok) {
            r.have = 0;
            return platform::file_read_at(*r.file, position, buffer, size, got) == platform::IoStatus::ok;
        }
        // The end of the file: what there is.
        if (size > r.have) size = r.have;
    }
    std::memcpy(out, r.buffer + (position - r.at), size);
    *got = size;
    return true;
}

bool read_ahead_size(void* context, uint64_t* size) {
    return platform::file_size(*static_cast<ReadAhead*>(context)->file, size) == platform::IoStatus::ok;
}

zok::ReadStatus change_volume(void* context) {
    ArchiveIn& a = *static_cast<ArchiveIn*>(context);
    a.bytes_before += a.reader.volume_size;
    a.ahead->have = 0;
    platform::file_close(&a.file);
    std::vector<char> next(a.path.begin(), a.path.end());
    next.resize(a.path.size() + 8, '\0');
    if (!zok::next_volume_name(next.data(), next.size())) {
        a.missing_volume = a.path + " (no name follows it)";
        return zok::ReadStatus::volume_missing;
    }
    a.path = next.data();
    if (platform::file_open_read_any_case(a.path.c_str(), &a.file) != platform::IoStatus::ok) {
        a.missing_volume = a.path;
        return zok::ReadStatus::volume_missing;
    }
    zok::ReadStatus status = begin_volume_in(a);
    if (status != zok::ReadStatus::ok) return status;
    a.changed_volume = true;
    // The first header of the new volume is the continuation.
    return zok::next_entry(a.reader);
}

} // namespace

bool open_archive_in(const std::string& given, ArchiveIn* a, std::string* why) {
    a->given = given;
    a->path = resolve_archive_name(given);
    platform::IoStatus io = platform::file_open_read(a->path.c_str(), &a->file);
    if (io != platform::IoStatus::ok) {
        *why = "cannot open " + given + ": " + platform::io_status_text(io);
        return false;
    }
    a->ahead->file = &a->file;
    a->ahead->have = 0;
    a->reader.source = {read_ahead_at, read_ahead_size, a->ahead.get()};
    a->direct = platform::file_source(&a->file);
    a->reader.options.check_main_header = true;
    a->reader.options.data_must_fit = true;
    a->reader.volume_change = {change_volume, a};
    zok::ReadStatus status = begin_volume_in(*a);
    if (status == zok::ReadStatus::ok) return true;
    *why = status == zok::ReadStatus::no_archive ? given + " is not a ZOK archive"
                                                 : read_status_text(*a, status);
    close_archive_in(a);
    return false;
}

void close_archive_in(ArchiveIn* a) { platform::file_close(&a->file); }

std::vector<std::string> read_entry_names(const std::string& given) {
    std::vector<std::string> names;
    ArchiveIn a;
    a.check_authenticity = false;
    std::string why;
    if (!open_archive_in(given, &a, &why)) return names;
    for (;;) {
        a.changed_volume = false;
        if (zok::next_entry(a.reader) != zok::ReadStatus::ok) break;
        // The next part of an entry split over volumes has its name again.
        if (!a.changed_volume) names.push_back(entry_name_of(a.reader.name));
    }
    close_archive_in(&a);
    return names;
}

std::string read_status_text(const ArchiveIn& a, zok::ReadStatus status) {
    switch (status) {
    case zok::ReadStatus::ok: return a.path + ": no error";
    case zok::ReadStatus::end: return a.path + ": the archive ends early";
    case zok::ReadStatus::no_archive: return a.path + ": not a volume of this archive (no marker)";
    case zok::ReadStatus::broken_header: return a.path + ": broken archive (a damaged block header)";
    case zok::ReadStatus::cut_short: return a.path + ": the archive is cut short";
    case zok::ReadStatus::read_error: return a.path + ": read error";
    case zok::ReadStatus::volume_missing:
        return "the next volume " + a.missing_volume + " is missing; put all volumes of " +
               a.given + " in one folder";
    }
    return a.path + ": unknown error";
}

CommentResult read_comment(ArchiveIn& a, std::string* text) {
    text->clear();
    zok::CommentRules rules;
    rules.place = zok::CommentPlace::behind_main_header;
    rules.length = zok::CommentLength::header_size_exact;
    rules.versions = zok::CommentVersions::any;
    zok::CommentResult comment = zok::read_comment(a.reader, rules, *a.work);
    if (comment.outcome == zok::CommentOutcome::none) return CommentResult::none;
    text->assign(reinterpret_cast<const char*>(zok::item_start(*a.work)), comment.length);
    return comment.outcome == zok::CommentOutcome::ok ? CommentResult::ok : CommentResult::broken;
}

std::string shown_dos_text(const char* text) {
    bool glyphs = platform::console_output_is_terminal();
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        char utf8[4];
        out.append(utf8, zok::cp437_to_utf8(*p, glyphs, utf8));
    }
    return out;
}

} // namespace zok_cli
