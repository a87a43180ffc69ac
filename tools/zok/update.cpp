// update.cpp - reading an archive for rewriting, copying its entries as
// they are, and zok d.
//
// The old archive is untrusted input like any other: it is read with the
// shared reader and zok's checks (every header must pass its check, every
// entry's data must lie inside the file), and an entry is copied only from
// the byte where its block begins to the byte where the next one would, so
// whatever a header says, the copy takes bytes of that entry and no others.
#include "tools/zok/update.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "archive/ascii.h"
#include "archive/dos_name.h"
#include "archive/format.h"
#include "platform/console.h"
#include "platform/file_mode.h"
#include "tools/zok/report.h"
#include "tools/zok/selection.h"
#include "tools/zok/write_messages.h"

namespace zok_cli {

namespace {

constexpr size_t copy_piece = 64 * 1024;

// Reads size bytes at position of the open volume, all of them or fails.
bool read_exactly(OldArchive& old, uint32_t position, size_t size, std::string* out) {
    // The string is sized first because the reader writes straight into it. A short read counts as
    // failure, and a size of 0 succeeds without touching the file, as for an archive with no stub.
    out->assign(size, '\0');
    size_t got = 0;
    return size == 0 ||
           (zok::read_at(old.in.reader, position, &(*out)[0], size, &got) == zok::ReadStatus::ok &&
            got == size);
}

// The comment block as the archive keeps it: the text (for its check) and
// the bytes, packed or not.
bool read_kept_comment(OldArchive& old, std::string* why) {
    zok::ArchiveReader& r = old.in.reader;
    if (!(r.main.head.block_flags & zok::main_has_comment)) return true;
    std::string text;
    if (read_comment(old.in, &text) != CommentResult::ok) {
        *why = old.in.path + ": the comment fails its check";
        return false;
    }
    // The comment block sits directly behind the marker and the main header, counted from where
    // the archive starts behind its stub.
    uint32_t at = r.volume_start + uint32_t(zok::marker_size + zok::main_header_size);
    std::string head;
    zok::CommentHeader h;
    // read_comment has checked this header already.
    if (!read_exactly(old, at, zok::comment_header_size, &head) ||
        !zok::read_comment_header(reinterpret_cast<const uint8_t*>(head.data()), head.size(), &h)) {
        *why = old.in.path + ": the comment cannot be read";
        return false;
    }
    // header_size covers the comment's bytes as well as its fixed header, so the difference is the
    // length of the stored or packed text.
    std::string data;
    if (!read_exactly(old, at + uint32_t(zok::comment_header_size),
                      h.head.header_size - zok::comment_header_size, &data)) {
        *why = old.in.path + ": the comment cannot be read";
        return false;
    }
    old.options.comment = text;
    old.options.comment_method = h.method;
    // Packed bytes are kept so that the comment can go out as it was; for a stored comment the
    // text alone is enough.
    if (h.method != zok::method_stored) old.options.comment_data.assign(data.begin(), data.end());
    return true;
}

std::string shown_name(const char* dos_name) {
    // Room for three bytes per DOS character and the closing zero. A name that cannot be converted
    // is shown as "?".
    char shown[zok::file_name_kept * 3 + 1];
    return zok::dos_name_to_display(dos_name, platform::console_output_is_terminal(), shown,
                                    sizeof shown)
               ? shown
               : "?";
}

} // namespace

bool read_old_archive(const std::string& path, OldArchive* old, std::string* why) {
    if (!open_archive_in(path, &old->in, why)) return false;
    zok::ArchiveReader& r = old->in.reader;
    const std::string& name = old->in.path;
    const uint16_t flags = r.main.head.block_flags;
    platform::file_info(name.c_str(), &old->info);
    // The mark decides, not whether a write would pass: the new archive is
    // renamed over the old one, which needs only the folder's permission.
    if (old->info.read_only) {
        *why = name + " is read-only; it is left as it is (give it write permission to change it)";
        return false;
    }
    if (flags & zok::main_is_solid) {
        *why = name + " is a solid archive: its entries are one packed stream, so none can be "
                      "added or taken out without packing them all again; make a new archive";
        return false;
    }
    old->had_authenticity = (flags & zok::main_has_authenticity) != 0;
    old->options.extra_main_flags =
        uint16_t(flags & ~(zok::main_has_comment | zok::main_is_solid | zok::main_has_authenticity));
    if (!read_exactly(*old, 0, r.volume_start, &old->stub)) {
        *why = name + ": cannot read the stub in front of the archive";
        return false;
    }
    if (!read_kept_comment(*old, why)) return false;
    for (;;) {
        zok::ReadStatus status = zok::next_entry(r);
        if (status == zok::ReadStatus::end) break;
        if (status != zok::ReadStatus::ok) {
            *why = read_status_text(old->in, status);
            return false;
        }
        const zok::FileHeader& h = r.entry;
        if (zok::entry_continues(r)) {
            *why = name + " is the first volume of a set; zok does not rewrite volume sets: make "
                          "a new set";
            return false;
        }
        if (h.head.block_flags & zok::file_is_encrypted) {
            *why = name + " holds enciphered entries; zok does not rewrite them: make a new "
                          "archive";
            return false;
        }
        if (h.head.block_flags & zok::file_solid_with_previous) {
            *why = name + ": " + shown_name(r.name) +
                   " continues the packed stream of the entry before it, so the archive cannot "
                   "be rewritten entry by entry; make a new archive";
            return false;
        }
        OldEntry e;
        e.dos_name = r.name;
        e.name = entry_name_of(r.name);
        e.file_time = h.file_time;
        e.unpacked_size = h.unpacked_size;
        e.directory = (h.attributes & zok::dos_attr_directory) != 0;
        e.start = r.block_start;
        e.end = r.next_block_position;
        old->entries.push_back(e);
    }
    return true;
}

bool copy_old_entry(OldArchive& old, const OldEntry& entry, zok::write::OutputSet* out,
                    Progress* progress, std::string* message) {
    progress_name(progress, entry.name);
    std::string piece;
    for (uint32_t at = entry.start; at < entry.end;) {
        size_t n = entry.end - at < copy_piece ? entry.end - at : copy_piece;
        if (!read_exactly(old, at, n, &piece)) {
            *message = "cannot read " + old.in.path + ": read error";
            return false;
        }
        const bool written = zok::write::output_append_copied(out, piece.data(), n);
        progress_add(progress, n);
        if (!written) {
            *message = failure_text(out->failure);
            return false;
        }
        at += uint32_t(n);
    }
    return true;
}

zok::write::OutputSetup rewrite_setup(const OldArchive& old) {
    zok::write::OutputSetup setup;
    setup.path = old.in.path;
    setup.stub = old.stub;
    setup.first = old.options;
    setup.replaces = true;
    setup.permissions = platform::file_permissions(old.info);
    return setup;
}

bool rewrite_archive(OldArchive& old, const std::vector<KeptEntry>& kept,
                     const zok::write::OutputSetup& setup, const zok::write::AddSettings& settings,
                     const std::vector<zok::write::InputEntry>& inputs, Progress* progress,
                     uint64_t* archive_size, std::string* message) {
    zok::write::OutputSet out;
    // A copy that fails has its message already; the writer's failures are
    // told from the output's status.
    bool copy_failed = false;
    bool ok = zok::write::output_begin(&out, setup);
    for (size_t i = 0; ok && i < kept.size(); ++i) {
        if (kept[i].copied) {
            ok = copy_old_entry(old, *kept[i].copied, &out, progress, message);
            copy_failed = !ok;
            continue;
        }
        // A directory has no data: its header is all of it.
        zok::write::EntryData directory;
        directory.entry = zok::write::entry_for_input(*kept[i].directory);
        ok = zok::write::output_add(&out, directory);
    }
    if (ok && !inputs.empty()) ok = zok::write::add_entries(settings, inputs, &out);
    // Every byte wanted of the old archive is copied by now. It is closed
    // before the new one is renamed over it, since Windows replaces no file
    // that is open; until that rename its name holds it as it was.
    close_archive_in(&old.in);
    if (ok) ok = zok::write::output_finish(&out);
    if (!ok && !copy_failed) *message = failure_text(out.failure);
    if (!ok) zok::write::output_abandon(&out);
    *archive_size = out.bytes_closed;
    return ok;
}

UpdatePlan plan_update(const OldArchive& old, const std::vector<zok::write::InputEntry>& inputs,
                       bool only_newer) {
    UpdatePlan plan;
    const size_t none = inputs.size();
    std::vector<size_t> replaced_by(old.entries.size(), none);
    std::vector<bool> taken(inputs.size(), false);
    std::unordered_multimap<std::string, size_t> entries_by_name, entries_by_folded_name;
    for (size_t i = 0; i < old.entries.size(); ++i) {
        entries_by_name.emplace(old.entries[i].dos_name, i);
        entries_by_folded_name.emplace(zok::ascii_upper_copy(old.entries[i].dos_name), i);
    }
    // An entry whose name an input gives exactly is that input's alone.
    std::unordered_set<std::string> given;
    for (const zok::write::InputEntry& input : inputs) given.insert(input.dos_name);
    for (size_t k = 0; k < inputs.size(); ++k) {
        const zok::write::InputEntry& input = inputs[k];
        if (input.info.device == old.info.device && input.info.inode == old.info.inode) continue;
        const uint32_t input_time = uint32_t(input.info.dos_date) << 16 | input.info.dos_time;
        std::vector<size_t> same;
        auto found = entries_by_name.equal_range(input.dos_name);
        for (auto it = found.first; it != found.second; ++it) same.push_back(it->second);
        if (same.empty()) {
            // Letter case is ignored only where no entry has the name as
            // given. When the entries it then finds differ in case among
            // themselves, none of them is the one meant: the file joins as
            // an entry of its own, and nothing is replaced.
            std::unordered_set<std::string> spellings;
            found = entries_by_folded_name.equal_range(zok::ascii_upper_copy(input.dos_name));
            for (auto it = found.first; it != found.second; ++it) {
                const std::string& name = old.entries[it->second].dos_name;
                if (given.count(name)) continue;
                same.push_back(it->second);
                spellings.insert(name);
            }
            if (spellings.size() > 1) same.clear();
        }
        bool newer = true;
        for (size_t i : same)
            if (only_newer && input_time <= old.entries[i].file_time) newer = false;
        if (!newer) continue;
        taken[k] = true;
        plan.changes = true;
        for (size_t i : same) replaced_by[i] = k;
    }
    std::vector<bool> placed(inputs.size(), false);
    for (size_t i = 0; i < old.entries.size(); ++i) {
        const size_t k = replaced_by[i];
        if (k == none) {
            plan.kept.push_back({&old.entries[i], nullptr});
        } else if (inputs[k].info.is_directory && old.entries[i].directory && !placed[k]) {
            plan.kept.push_back({nullptr, &inputs[k]});
            placed[k] = true;
        }
    }
    for (size_t k = 0; k < inputs.size(); ++k)
        if (taken[k] && !placed[k]) plan.added.push_back(inputs[k]);
    return plan;
}

int run_delete(int argc, char** argv) {
    std::vector<std::string> words;
    bool options_done = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') words.push_back(arg);
        else if (arg == "--") options_done = true;
        else return usage("unknown option " + arg);
    }
    if (words.size() < 2)
        return usage("usage: zok d ARCHIVE NAME|MASK...");
    const std::vector<std::string> chosen(words.begin() + 1, words.end());
    if (const std::string* word = word_not_selecting(chosen))
        return usage(*word + ": wildcards stand in the last part of a mask only");
    OldArchive old;
    std::string message;
    if (!read_old_archive(words[0], &old, &message)) {
        close_archive_in(&old.in);
        return complain(exit_failure, message);
    }
    std::vector<std::string> names;
    for (const OldEntry& e : old.entries) names.push_back(e.name);
    // Deleting never guesses: a name that fits several entries only when
    // letter case is ignored takes none of them.
    Selection selection = make_selection(chosen, names, CaseClash::pick_none);
    std::vector<KeptEntry> kept;
    std::vector<std::string> deleted;
    for (const OldEntry& e : old.entries) {
        if (selected(&selection, e.name)) deleted.push_back(shown_name(e.dos_name.c_str()));
        else kept.push_back({&e, nullptr});
    }
    const std::vector<std::string> missing = selection_misses(selection);
    for (const std::string& message : missing) warn(message);
    if (deleted.empty()) {
        close_archive_in(&old.in);
        return complain(exit_failure, "nothing matches; " + old.in.path + " is left as it is");
    }
    Progress progress;
    progress_start(&progress, false, 0);
    uint64_t size = 0;
    bool ok = rewrite_archive(old, kept, rewrite_setup(old), zok::write::AddSettings(), {}, &progress,
                              &size, &message);
    if (!ok) return complain(exit_failure, message);
    for (const std::string& name : deleted) say("deleted %s\n", name.c_str());
    if (old.had_authenticity)
        warn("note: the authenticity information of " + old.in.path +
             " vouched for the old bytes and is dropped");
    return missing.empty() ? exit_ok : exit_failure;
}

} // namespace zok_cli
