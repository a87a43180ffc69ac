// fuzz_update.cpp - libFuzzer target: zok's update path on an untrusted
// archive: read_old_archive, then zok d (run_delete with its argv) or the
// rewrite that replaces an entry or adds one (plan_update and
// rewrite_archive, as zok a on an existing archive runs them).
//
// Input: one byte of switches, then the archive file (with a stub in front,
// maybe). Bit 0: 0 deletes, 1 adds. Bits 1-3 pick an entry k of the old
// archive; bit 4 set: delete by the mask "*.TXT" instead of entry k's name,
// or add a file under entry k's name (replacing it) instead of a new name;
// bits 5-6 the level of the added file (0, 1, 3, 5); bit 7 -u (only when
// newer). The added file's bytes are a piece of the input. The archive
// mutator (archive_mutator.h) keeps the checks right.
//
// Beyond crashes, hangs and leaks it checks what the rewrite promises: when
// it fails, the archive is as it was and nothing is left beside it; when it
// succeeds, the result reads back with zok's own checks to its end, keeps
// the stub and the comment, holds the entries that stay byte for byte and
// in their order (for zok d exactly those the words do not pick), and then
// the added file, whose data unpacks to its bytes with a passing CRC; and
// zok d whose words pick an entry does rewrite the archive.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "archive/dos_name.h"
#include "archive/entry_reader.h"
#include "archive/locate.h"
#include "archive/reader.h"
#include "fuzz/archive_mutator.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/scratch.h"
#include "platform/dir.h"
#include "platform/dos_mask.h"
#include "tools/zok/progress.h"
#include "tools/zok/selection.h"
#include "tools/zok/update.h"
#include "write/collect.h"

namespace {

constexpr size_t prefix = 1;  // the switch byte

// An entry of an archive as read back: its block's bytes.
struct ReadEntry {
    std::vector<uint8_t> block;  // header to the end of its data
    std::string name;
    bool crc_ok = false;
    std::vector<uint8_t> data;   // what it unpacks to
};

// An archive read back with zok's checks, to its end.
struct ReadBack {
    bool whole = false;  // found, every block walked, the end reached
    std::vector<uint8_t> stub;
    std::string comment;
    std::vector<ReadEntry> entries;
};

ReadBack read_back(const std::vector<uint8_t>& file) {
    static std::unique_ptr<zok::Workspace> work(new zok::Workspace());
    ReadBack back;
    zok::MemoryBytes bytes = {file.data(), file.size()};
    zok::ArchiveReader r;
    r.source = zok::memory_source(&bytes);
    r.options.check_main_header = true;
    r.options.data_must_fit = true;
    uint8_t window[zok::sfx_search_read];
    uint32_t marker = 0;
    if (zok::find_marker(r.source, uint32_t(file.size()), window, &marker) != zok::ReadStatus::ok ||
        zok::begin_volume(r, marker) != zok::ReadStatus::ok)
        return back;
    back.stub.assign(file.begin(), file.begin() + marker);
    std::memset(&work->unpacker, 0, sizeof work->unpacker);
    zok::CommentRules rules;
    rules.length = zok::CommentLength::header_size_exact;
    zok::CommentResult c = zok::read_comment(r, rules, *work);
    if (c.outcome == zok::CommentOutcome::ok) back.comment.assign(reinterpret_cast<char*>(work->window), c.length);
    for (;;) {
        zok::ReadStatus status = zok::next_entry(r);
        if (status == zok::ReadStatus::end) break;
        if (status != zok::ReadStatus::ok) return back;
        ReadEntry e;
        e.block.assign(file.begin() + r.block_start, file.begin() + r.next_block_position);
        e.name = r.name;
        zok::EntryReading how;
        how.sink = [](void* context, const uint8_t* d, size_t n) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            out->insert(out->end(), d, d + n);
            return out->size() <= (1u << 22);
        };
        how.context = &e.data;
        zok::EntryStream s;
        if (!zok::entry_is_directory(r.entry) && !zok::entry_is_label(r.entry)) {
            zok::EntryOutcome outcome = zok::read_entry(r, *work, how, &s);
            e.crc_ok = outcome.status == zok::ReadStatus::ok && outcome.crc_ok;
        }
        back.entries.push_back(std::move(e));
    }
    back.whole = true;
    return back;
}

// The old entry's bytes, as the rewrite copies them.
std::vector<uint8_t> old_block(const std::vector<uint8_t>& file, const zok_cli::OldEntry& e) {
    return std::vector<uint8_t>(file.begin() + e.start, file.begin() + e.end);
}

} // namespace

ZOK_FUZZ_ARCHIVE_HOOKS(prefix)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < prefix) return 0;
    const uint8_t switches = data[0];
    const std::vector<uint8_t> file(data + prefix, data + size);

    const std::string scratch = fuzz_support::target_folder("fuzz_update");
    const std::string folder = fuzz_support::fresh_folder(scratch, "up");
    const std::string archive = folder + "/ARCHIVE.ZOK";
    const std::string inputs_folder = folder + "/in";
    fuzz_support::write_whole_file(archive, file.data(), file.size());
    platform::make_directory(inputs_folder.c_str());

    zok_cli::OldArchive old;
    std::string why;
    if (!zok_cli::read_old_archive(archive, &old, &why)) {
        zok_cli::close_archive_in(&old.in);
        require(!why.empty());
        fuzz_support::empty_folder(folder);
        return 0;
    }
    const ReadBack before = read_back(file);
    require(before.whole);
    require(before.entries.size() == old.entries.size());
    const size_t k = old.entries.empty() ? 0 : ((switches >> 1) & 7) % old.entries.size();

    bool rewritten = false;
    std::vector<std::vector<uint8_t>> expected;  // the blocks that stay, in order
    std::vector<uint8_t> added;                  // the added file's bytes
    bool adds = false;
    if ((switches & 1) == 0) {
        zok_cli::close_archive_in(&old.in);
        if (old.entries.empty() && !(switches & 0x10)) {
            fuzz_support::empty_folder(folder);
            return 0;
        }
        const std::string word = (switches & 0x10) ? "*.TXT" : old.entries[k].name;
        const int code = fuzz_support::run_command(zok_cli::run_delete, {"zok", "d", archive, "--", word});
        // An entry's name holding * or ? in a folder part is a mask with
        // wildcards where none may stand: a usage error, nothing deleted.
        // Its folder part is what stands before the last part, as zok reads
        // a name: a trailing '/' (a directory's), empty and "." parts count
        // for nothing.
        std::string parts;
        for (size_t at = 0; at <= word.size();) {
            size_t end = word.find_first_of("/\\", at);
            if (end == std::string::npos) end = word.size();
            const std::string part = word.substr(at, end - at);
            if (!part.empty() && part != ".") parts += (parts.empty() ? "" : "/") + part;
            at = end + 1;
        }
        const size_t slash = parts.rfind('/');
        const bool folder_wildcards =
            slash != std::string::npos && platform::has_wildcards(parts.substr(0, slash));
        if (folder_wildcards) {
            require(code == 2);
            std::vector<uint8_t> after;
            require(fuzz_support::read_whole_file(archive, &after) && after == file);
            fuzz_support::empty_folder(folder);
            return 0;
        }
        require(code == 0 || code == 1);
        // As zok d chooses: a name that fits several entries only when
        // letter case is ignored takes none of them.
        std::vector<std::string> names;
        for (const zok_cli::OldEntry& e : old.entries) names.push_back(e.name);
        zok_cli::Selection selection =
            zok_cli::make_selection({word}, names, zok_cli::CaseClash::pick_none);
        for (const zok_cli::OldEntry& e : old.entries)
            if (!zok_cli::selected(&selection, e.name)) expected.push_back(old_block(file, e));
        rewritten = expected.size() < old.entries.size();
    } else {
        // The added file, named as entry k (it replaces that one) or anew.
        std::string name = "ADDED.BIN";
        // Only a name that stays below the folder of the inputs.
        if ((switches & 0x10) && !old.entries.empty() && !old.entries[k].directory &&
            !zok::dos_name_is_unsafe(old.entries[k].dos_name.c_str()))
            name = old.entries[k].name;
        const size_t length = size > 1 ? (size_t(data[size - 1]) * 97) % size : 0;
        added.assign(data, data + length);
        fuzz_support::enter_folder(inputs_folder);
        platform::make_parent_directories(name.c_str());
        platform::File f;
        bool made = platform::file_create(name.c_str(), 0, &f) == platform::IoStatus::ok;
        if (made) {
            size_t written = 0;
            platform::file_write(f, added.data(), added.size(), &written);
            platform::file_close(&f);
        }
        std::vector<zok::write::InputEntry> inputs;
        zok::write::CollectResult collected =
            zok::write::collect_inputs({zok::write::InputPath{"", name}}, false, &inputs);
        if (made && collected.failure.status == zok::write::Status::ok && inputs.size() == 1) {
            zok_cli::UpdatePlan plan = zok_cli::plan_update(old, inputs, (switches & 0x80) != 0);
            for (const zok_cli::KeptEntry& e : plan.kept) {
                require(e.copied != nullptr);  // the input is a file, never a directory
                expected.push_back(old_block(file, *e.copied));
            }
            adds = !plan.added.empty();
            static const int levels[] = {0, 1, 3, 5};
            zok::write::AddSettings settings;
            settings.level = levels[(switches >> 5) & 3];
            zok_cli::Progress progress;
            zok_cli::progress_start(&progress, false, 0);
            uint64_t archive_size = 0;
            std::string message;
            rewritten = zok_cli::rewrite_archive(old, plan.kept, zok_cli::rewrite_setup(old), settings,
                                                 plan.added, &progress, &archive_size, &message);
            require(rewritten || !message.empty());
            if (!rewritten) expected.clear();
        }
        zok_cli::close_archive_in(&old.in);
        fuzz_support::leave_folder();
    }

    std::vector<uint8_t> now;
    require(fuzz_support::read_whole_file(archive, &now));
    std::vector<std::string> top;
    fuzz_support::list_tree(scratch, &top);
    for (const std::string& name : top)
        require(name == "up/" || name == "up/ARCHIVE.ZOK" || name.compare(0, 6, "up/in/") == 0);
    if (!rewritten) {
        require(now == file);
    } else {
        const ReadBack after = read_back(now);
        require(after.whole);
        require(after.stub == before.stub);
        // The text stays (an empty one may go: the writer keeps no empty comment).
        require(after.comment == before.comment);
        require(after.entries.size() == expected.size() + (adds ? 1 : 0));
        for (size_t i = 0; i < expected.size(); ++i) require(after.entries[i].block == expected[i]);
        if (adds) {
            const ReadEntry& last = after.entries.back();
            require(last.crc_ok);
            require(last.data == added);
        }
    }
    fuzz_support::empty_folder(folder);
    return 0;
}
