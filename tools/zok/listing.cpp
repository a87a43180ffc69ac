// listing.cpp - zok l.
//
// The table shows, per entry: unpacked and packed size, the packed size as a
// share of the unpacked one, date and time, the DOS attributes, the method
// with marks for enciphered entries, entries that continue the solid stream
// and entries split over volumes, and the name. An entry split over volumes
// is one row whose packed size counts all its parts. A total line closes the
// table; the comment and the authenticity come before it. Only headers are
// read, never entry data, so listing needs no password.
#include "tools/zok/listing.h"

#include <cinttypes>
#include <cstdio>

#include "archive/dos_name.h"
#include "platform/console.h"
#include "platform/file.h"
#include "tools/zok/comment_text.h"
#include "tools/zok/read_commands.h"
#include "tools/zok/report.h"
#include "tools/zok/selection.h"

namespace zok_cli {

namespace {

// What follows a folder's name: the separator of the system's paths.
const char folder_mark[2] = {zok::path_separator_of_names, '\0'};

struct Row {
    zok::FileHeader header;
    std::string name;       // as shown
    std::string selecting;  // as selections compare it
    uint64_t packed = 0;
    bool split = false;
};

// Rounds to the nearest percent by adding half the divisor: 2 of 3 bytes gives (200 + 1) / 3 = 67.
// The result can pass 100, as when 5 bytes are padded to a 16-byte cipher block: (1600 + 2) / 5 =
// 320. An empty entry gets a dash of the same width, which also avoids dividing by zero.
std::string ratio_text(uint64_t packed, uint64_t size) {
    if (size == 0) return "    -";
    char text[16];
    std::snprintf(text, sizeof text, "%4" PRIu64 "%%", (packed * 100 + size / 2) / size);
    return text;
}

// Unpacks a DOS time stamp: the high half holds years since 1980, month and day, the low half
// hours, minutes and two-second steps, which are not shown. 0x2A216BC0 gives 2001-01-01 13:30.
std::string date_text(uint32_t file_time) {
    unsigned date = file_time >> 16, time = file_time & 0xFFFF;
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", 1980 + (date >> 9),
                  (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63);
    return text;
}

std::string attribute_text(uint32_t attributes) {
    std::string text = "-----";
    if (attributes & zok::dos_attr_directory) text[0] = 'd';
    if (attributes & zok::dos_attr_read_only) text[1] = 'r';
    if (attributes & zok::dos_attr_hidden) text[2] = 'h';
    if (attributes & zok::dos_attr_system) text[3] = 's';
    if (attributes & zok::dos_attr_archive) text[4] = 'a';
    return text;
}

std::string method_text(const Row& row) {
    const zok::FileHeader& h = row.header;
    std::string text;
    if (h.attributes & zok::dos_attr_directory) text = "dir";
    else if (h.method == zok::method_stored) text = "stored";
    else if (h.method >= '1' && h.method <= '9') text = std::string("m") + char(h.method);
    else {
        char code[8];
        std::snprintf(code, sizeof code, "?%02X", h.method);
        text = code;
    }
    text.resize(6, ' ');
    text += (h.head.block_flags & zok::file_is_encrypted) ? '*' : ' ';
    text += (h.head.block_flags & zok::file_solid_with_previous) ? 's' : ' ';
    text += row.split ? '+' : ' ';
    return text;
}

// The comment as indented lines, as comment_for_people gives it (on a
// terminal with the PC's glyphs). Every CR is left out, not only those
// before a line feed: the listing shows lines, and a lone CR is no
// character of one.
void print_comment(const std::string& comment) {
    std::string bytes;
    for (char c : comment)
        if (c != '\r') bytes += c;
    const std::string text = comment_for_people(bytes, platform::console_output_is_terminal());
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        say("  %.*s\n", int(end - start), text.data() + start);
        start = end + 1;
    }
}

} // namespace

std::string authenticity_summary(const VolumeAuthenticity& v, bool with_volume) {
    std::string who = with_volume ? "Authenticity of " + v.volume + ": " : "Authenticity: ";
    const zok::AuthenticityRecord& r = v.result.record;
    // The record's texts are used only when the check succeeded; the other outcomes say nothing of
    // what it claims.
    switch (v.result.outcome) {
    case zok::AuthenticityOutcome::ok:
        return who + "verified: archive " + shown_dos_text(r.archive_name_text) + ", created at " +
               shown_dos_text(r.date_text) + " by " + shown_dos_text(r.user_name_text);
    case zok::AuthenticityOutcome::failed:
        return who + "FAILED: the archive was changed after it was made";
    case zok::AuthenticityOutcome::bad_header:
        return who + "FAILED: the authenticity block is broken";
    case zok::AuthenticityOutcome::other_version:
        return who + "a record of another version, not checked";
    }
    return who + "?";
}

int list_archive(const std::string& archive, const std::vector<std::string>& masks) {
    ArchiveIn a;
    std::string why;
    if (!open_archive_in(archive, &a, &why)) return complain(exit_failure, why);
    say("Archive: %s\n", a.path.c_str());
    const bool solid = (a.reader.main.head.block_flags & zok::main_is_solid) != 0;
    std::string comment;
    switch (read_comment(a, &comment)) {
    case CommentResult::none: break;
    case CommentResult::ok:
        say("Comment:\n");
        print_comment(comment);
        break;
    case CommentResult::broken: say("Comment: fails its check, not shown\n"); break;
    }
    for (const VolumeAuthenticity& v : a.authenticity)
        say("%s\n", authenticity_summary(v, false).c_str());

    std::vector<Row> rows;
    std::string failure;
    // The entry read last goes on in the next volume; its row, if listed.
    bool continuing = false;
    size_t continuing_row = 0;
    bool continuing_listed = false;
    for (;;) {
        a.changed_volume = false;
        zok::ReadStatus status = zok::next_entry(a.reader);
        if (status == zok::ReadStatus::end) break;
        if (status != zok::ReadStatus::ok) {
            failure = read_status_text(a, status);
            break;
        }
        const zok::FileHeader& h = a.reader.entry;
        const bool continues = (h.head.block_flags & zok::file_continues_in_next) != 0;
        // The next part of an entry split over volumes adds to its row.
        if (a.changed_volume && continuing) {
            if (continuing_listed) rows[continuing_row].packed += h.packed_size;
            continuing = continues;
            continue;
        }
        continuing = continues;
        continuing_listed = false;
        if (h.attributes & zok::dos_attr_volume_label) continue;
        char shown[zok::file_name_kept * 3 + 1];
        Row row;
        row.header = h;
        row.name = zok::dos_name_to_display(a.reader.name, platform::console_output_is_terminal(),
                                            shown, sizeof shown)
                       ? shown
                       : "?";
        row.selecting = entry_name_of(a.reader.name);
        row.packed = h.packed_size;
        row.split = continues;
        rows.push_back(row);
        continuing_row = rows.size() - 1;
        continuing_listed = continues;
    }
    close_archive_in(&a);
    // The rows are chosen once every name is known: a name picks the
    // entries that have it in its letter case when there are any.
    std::vector<std::string> names;
    for (const Row& row : rows) names.push_back(row.selecting);
    Selection selection = make_selection(masks, names);
    std::vector<Row> chosen;
    for (const Row& row : rows)
        if (selected(&selection, row.selecting)) chosen.push_back(row);
    rows.swap(chosen);

    say("\n      Size     Packed Ratio  Date       Time   Attr   Method     Name\n");
    say("---------- ---------- -----  ---------------- -----  ---------  ----\n");
    uint64_t total_size = 0, total_packed = 0;
    int files = 0, directories = 0;
    bool marks = false;
    for (const Row& row : rows) {
        const zok::FileHeader& h = row.header;
        bool directory = (h.attributes & zok::dos_attr_directory) != 0;
        std::string method = method_text(row);
        marks = marks || row.split ||
                (h.head.block_flags & (zok::file_is_encrypted | zok::file_solid_with_previous));
        say("%10" PRIu32 " %10" PRIu64 " %s  %s  %s  %-9s  %s%s\n", h.unpacked_size,
                    row.packed, ratio_text(row.packed, h.unpacked_size).c_str(),
                    date_text(h.file_time).c_str(), attribute_text(h.attributes).c_str(),
                    method.c_str(), row.name.c_str(), directory ? folder_mark : "");
        if (directory) {
            ++directories;
        } else {
            ++files;
            total_size += h.unpacked_size;
            total_packed += row.packed;
        }
    }
    say("---------- ---------- -----\n");
    std::string what = std::to_string(files) + (files == 1 ? " file" : " files");
    if (directories) what += ", " + std::to_string(directories) + (directories == 1 ? " directory" : " directories");
    if (solid) what += ", solid";
    if (a.volumes > 1) what += ", " + std::to_string(a.volumes) + " volumes";
    say("%10" PRIu64 " %10" PRIu64 " %s  %s\n", total_size, total_packed,
                ratio_text(total_packed, total_size).c_str(), what.c_str());
    if (marks) say("* enciphered  s continues the solid stream  + split over volumes\n");
    // Volumes after the first are checked as the listing reaches them.
    for (size_t i = 1; i < a.authenticity.size(); ++i)
        if (a.authenticity[i].result.outcome != zok::AuthenticityOutcome::ok)
            say("%s\n", authenticity_summary(a.authenticity[i], true).c_str());
    if (!failure.empty()) return complain(exit_failure, failure);
    const std::vector<std::string> missing = selection_misses(selection);
    for (const std::string& message : missing) warn(message);
    return missing.empty() ? exit_ok : exit_failure;
}

} // namespace zok_cli
