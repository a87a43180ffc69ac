// fuzz_blocks.cpp - libFuzzer target: arbitrary bytes read as an archive by
// the programs' own reader, below the checksums.
//
// The input is a file as a self-extractor holds it: the archive found at
// offset 0 or behind a stub, and every further marker in the input starts
// the next volume of a set. The walk runs with each program's options (the
// plain stub's, the installer's, zok's) and must end: within a volume every
// entry lies strictly behind the one before it. One of the option sets, as
// the input's last byte chooses, then reads every entry through the entry
// reader (volume changes, deciphering under a fixed password, the
// decompressor, the stored copy), the comment and the authenticity block,
// and checks what the callbacks see. Checks are computed but never required
// to pass, so the fuzzer reaches every reader with every value; the archive
// mutator (archive_mutator.h) puts them right after most mutations, so the
// readers behind them see varied headers. Beyond crashes it checks the
// promises the extractors build on: a comment's text lies in the window
// and a packed one is text_size bytes at most, a name judged safe converts
// to a relative path with no ".." component, converted names go back to
// the bytes they came from, and the next volume name stays inside its
// buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/authenticity_check.h"
#include "archive/byte_source.h"
#include "archive/crc32.h"
#include "archive/dos_name.h"
#include "archive/entry_reader.h"
#include "archive/format.h"
#include "archive/locate.h"
#include "archive/reader.h"
#include "fuzz/archive_mutator.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/input_volumes.h"

namespace {

// Unpacked bytes produced per input at most: an entry may claim 2 GiB, and
// the fuzzer is after the reader, not after long runs of the decompressor.
constexpr int32_t produce_budget = 1 << 20;
constexpr char fixed_password[] = "secret";
// Longer than any match of the packed stream (257 + 3 and two extra bytes).
constexpr int32_t longest_match = 300;

bool has_dot_dot_component(const char* path) {
    for (const char* p = path;;) {
        const char* end = std::strchr(p, '/');
        size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.') return true;
        if (!end) return false;
        p = end + 1;
    }
}

bool has_control_byte(const char* s) {
    for (; *s; ++s)
        if (uint8_t(*s) < 0x20 || *s == 0x7F) return true;
    return false;
}

// An archived name (any bytes up to a zero) through every conversion.
void check_name(const char* name) {
    size_t length = std::strlen(name);
    size_t enough = 3 * length + 1; // no byte takes more than 3 in UTF-8
    std::vector<char> out(enough);
    for (size_t capacity : {enough, length + 1, size_t(1)}) {
        bool ok = zok::dos_name_to_path(name, out.data(), capacity);
        if (capacity == enough) require(ok);
        if (ok) {
            require(std::strlen(out.data()) < capacity);
            require(std::strchr(out.data(), '\\') == nullptr);
            if (!zok::dos_name_is_unsafe(name)) {
                require(out[0] != '/' && out[0] != '\0');
                require(!has_dot_dot_component(out.data()));
            }
        }
        ok = zok::dos_name_to_display(name, true, out.data(), capacity);
        if (capacity == enough) require(ok);
        if (ok) require(!has_control_byte(out.data()));
    }
    require(zok::dos_name_to_path(name, out.data(), enough));
    std::vector<char> back(length + 1);
    bool ok = zok::path_to_dos_name(out.data(), back.data(), back.size());
    if (std::strchr(name, '/') == nullptr && !has_control_byte(name)) {
        require(ok);
        require(std::strcmp(back.data(), name) == 0);
    }
}

void check_volume_name(const char* path) {
    size_t length = std::strlen(path);
    for (size_t capacity : {length + 1, length + 5}) {
        std::vector<char> volume(capacity);
        std::memcpy(volume.data(), path, length + 1);
        if (zok::next_volume_name(volume.data(), capacity)) {
            require(std::strlen(volume.data()) < capacity);
            require(std::strcmp(volume.data(), path) != 0);
        } else {
            require(std::strcmp(volume.data(), path) == 0);
        }
    }
}

// The volumes of the input, each a part of it in memory.
struct Volumes {
    std::vector<zok::MemoryBytes> parts;
    size_t open = 0;  // the volume the reader holds
    int changes = 0;
};

struct Walk {
    zok::ArchiveReader reader;
    Volumes* volumes;
    uint32_t last_start = 0;
    bool any_entry = false;
};

zok::ReadStatus change_volume(void* context) {
    Walk& w = *static_cast<Walk*>(context);
    Volumes& v = *w.volumes;
    // Each volume is opened once, as the programs read a set.
    if (v.open + 1 >= v.parts.size()) return zok::ReadStatus::volume_missing;
    ++v.open;
    ++v.changes;
    w.reader.source = zok::memory_source(&v.parts[v.open]);
    zok::ReadStatus status = zok::begin_volume(w.reader, 0);
    if (status != zok::ReadStatus::ok) return status;
    w.any_entry = false;
    return zok::next_entry(w.reader);
}

bool start_walk(Walk& w, Volumes& volumes, int which) {
    volumes.open = 0;
    w.volumes = &volumes;
    w.reader.source = zok::memory_source(&volumes.parts[0]);
    w.reader.options = fuzz_support::program_walk(which);
    w.reader.volume_change = {change_volume, &w};
    uint8_t window[zok::sfx_search_read];
    uint32_t marker = 0;
    if (zok::find_marker(w.reader.source, 50000, window, &marker) != zok::ReadStatus::ok) return false;
    return zok::begin_volume(w.reader, marker) == zok::ReadStatus::ok;
}

// The next entry, with the promise that the walk moves forward.
zok::ReadStatus step(Walk& w) {
    size_t volume_before = w.volumes->open;
    zok::ReadStatus status = zok::next_entry(w.reader);
    if (status != zok::ReadStatus::ok) return status;
    const zok::ArchiveReader& r = w.reader;
    if (w.volumes->open == volume_before) {
        require(!w.any_entry || r.block_start > w.last_start);
    }
    require(r.data_start > r.block_start);
    require(r.next_block_position >= r.data_start);
    require(std::strlen(r.name) <= zok::file_name_kept);
    w.last_start = r.block_start;
    w.any_entry = true;
    return status;
}

struct Sink {
    int32_t produced = 0;
    int32_t budget = 0;
    bool stopped = false;
};

// Reads every entry, the comment and the authenticity block.
void read_everything(Walk& w, zok::Workspace& work, zok::Workspace& record_work) {
    zok::ArchiveReader& r = w.reader;
    zok::AuthenticityResult a = zok::check_authenticity_block(r, zok::AuthenticityRules(), &record_work);
    require(std::memchr(a.record.date_text, 0, sizeof a.record.date_text) != nullptr);
    require(std::memchr(a.record.user_name_text, 0, sizeof a.record.user_name_text) != nullptr);

    // Every program's comment rules.
    const zok::CommentRules comment_rules[] = {
        {zok::CommentPlace::behind_main_header, zok::CommentLength::text_size,
         zok::CommentVersions::current_only},
        {zok::CommentPlace::first_comment_block, zok::CommentLength::header_size,
         zok::CommentVersions::packed_from_15},
        {zok::CommentPlace::behind_main_header, zok::CommentLength::header_size_exact,
         zok::CommentVersions::any},
    };
    for (const zok::CommentRules& rules : comment_rules) {
        zok::CommentResult c = zok::read_comment(r, rules, work);
        require(c.length <= zok::unpack_window_size);
        // A packed text is text_size bytes at most, whatever its stream does.
        if (c.head.method != zok::method_stored) require(c.length <= c.head.text_size);
        if (c.outcome == zok::CommentOutcome::ok && rules.length == zok::CommentLength::header_size_exact)
            require(c.length == c.head.text_size);
    }

    zok::CipherState cipher = {};
    int32_t budget = produce_budget;
    Sink sink;
    for (int guard = 0; guard < 1 << 16; ++guard) {
        if (step(w) != zok::ReadStatus::ok) return;
        if (zok::entry_is_label(r.entry) || zok::entry_is_directory(r.entry)) continue;
        // The produced bytes are counted; the sink stops the reading once
        // the budget is spent, which the reader must honour at once.
        zok::EntryReading how;
        how.cipher = &cipher;
        how.password = fixed_password;
        how.password_length = sizeof fixed_password - 1;
        how.sink = [](void* c, const uint8_t*, size_t n) {
            Sink& k = *static_cast<Sink*>(c);
            require(!k.stopped);
            k.produced += int32_t(n);
            k.stopped = k.produced >= k.budget;
            return !k.stopped;
        };
        how.context = &sink;
        sink.produced = 0;
        sink.stopped = false;
        sink.budget = budget;
        // After a volume change the header is the last part's.
        const bool stored = r.entry.method == zok::method_stored;
        const int32_t asked = int32_t(r.entry.unpacked_size);
        zok::EntryStream s;
        zok::EntryOutcome outcome = zok::read_entry(r, work, how, &s);
        require(outcome.stopped == sink.stopped);
        // A stored copy stops at the count; a last match of a packed stream
        // that reaches past it is copied whole.
        if (asked >= 0 && !sink.stopped)
            require(int64_t(sink.produced) <= int64_t(asked) + (stored ? 0 : longest_match));
        require(s.packed_left >= 0 || r.entry.packed_size > 0x7FFFFFFFu);
        budget -= sink.produced;
        if (budget <= 0) return;
        check_name(r.name);
    }
}

} // namespace

ZOK_FUZZ_ARCHIVE_HOOKS(0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<zok::Workspace> work(new zok::Workspace());
    static std::unique_ptr<zok::Workspace> record_work(new zok::Workspace());
    Volumes volumes;
    volumes.parts = fuzz_support::cut_at_markers(data, size);

    // Every program's walk ends.
    for (int which = 0; which < fuzz_support::program_walks; ++which) {
        Walk w;
        if (!start_walk(w, volumes, which)) continue;
        for (size_t steps = 0;; ++steps) {
            require(steps <= size);
            if (step(w) != zok::ReadStatus::ok) break;
        }
    }
    // One program's reading of everything.
    {
        Walk w;
        if (start_walk(w, volumes, size > 0 ? data[size - 1] % fuzz_support::program_walks : 0)) {
            std::memset(&work->unpacker, 0, sizeof work->unpacker);
            read_everything(w, *work, *record_work);
        }
    }

    // Short buffers are never parsed as whole records.
    zok::FileHeader f;
    require(zok::read_file_header(data, size, &f) == (size >= zok::file_header_size));

    // The input itself as a name and as a volume path.
    std::string text(reinterpret_cast<const char*>(data), size);
    check_name(text.c_str());
    check_volume_name(text.c_str());
    return 0;
}
