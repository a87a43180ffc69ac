// stand_in_archiver.cpp - `zok_fuzz_archiver`, a tiny archiver that the
// converter's fuzz target and its replay test configure in place of the
// real ones: fast to start, and with a format simple enough that the
// target can tell what a conversion must have produced.
//
// Usage: zok_fuzz_archiver x|a|t [-c COMMENT_FILE] ARCHIVE MASK (the
// converter puts the archive and the mask behind the configured words)
//   x  extracts every entry whose name matches MASK (DOS rules) into the
//      current folder; a name with '/' or one that is "." or ".." is
//      skipped, as a careful archiver skips it.
//   a  packs the regular files of the current folder that match MASK, in
//      byte order of their names, and the comment file when one is given;
//      an ARCHIVE whose last component has no dot gets ".NEW", as zok gives
//      its own extension (the converter finds the archive by either name).
//   t  tests: the archive must parse to its end and hold no entry named
//      FAILTEST.
// The format: 4 bytes of head (anything: a signature), a flags byte (bit 0:
// x fails, exit code 1, after extracting), then entries to the end of the
// file, each a name length byte, the name, a 16-bit little-endian size and
// the bytes; an entry with an empty name is the comment. A cut entry ends
// the parse (x stops there, t fails). Exit codes: 0, 1 for a failure, 2 for
// a wrong command line.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_commands.h"
#include "platform/file.h"

namespace {

constexpr size_t head_size = 5;

bool read_all(const char* path, std::string* out) {
    platform::File f;
    if (platform::file_open_read(path, &f) != platform::IoStatus::ok) return false;
    char piece[65536];
    for (;;) {
        size_t got = 0;
        if (platform::file_read(f, piece, sizeof piece, &got) != platform::IoStatus::ok) {
            platform::file_close(&f);
            return false;
        }
        if (got == 0) break;
        out->append(piece, got);
    }
    platform::file_close(&f);
    return true;
}

bool write_all(const char* path, const std::string& bytes) {
    platform::File f;
    if (platform::file_create(path, 0, &f) != platform::IoStatus::ok) return false;
    size_t written = 0;
    bool ok = platform::file_write(f, bytes.data(), bytes.size(), &written) == platform::IoStatus::ok &&
              written == bytes.size();
    return platform::file_close_checked(&f) == platform::IoStatus::ok && ok;
}

struct Entry {
    std::string name, bytes;
};

// False when the archive is cut in the middle of an entry.
bool parse(const std::string& a, std::vector<Entry>* entries) {
    if (a.size() < head_size) return false;
    size_t at = head_size;
    while (at < a.size()) {
        size_t n = uint8_t(a[at++]);
        if (at + n + 2 > a.size()) return false;
        Entry e;
        e.name = a.substr(at, n);
        at += n;
        size_t size = uint8_t(a[at]) | (size_t(uint8_t(a[at + 1])) << 8);
        at += 2;
        if (at + size > a.size()) return false;
        e.bytes = a.substr(at, size);
        at += size;
        entries->push_back(e);
    }
    return true;
}

void add_entry(std::string* a, const std::string& name, const std::string& bytes) {
    *a += char(name.size());
    *a += name;
    *a += char(bytes.size() & 0xFF);
    *a += char(bytes.size() >> 8);
    *a += bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 6 && std::strcmp(argv[2], "-c") == 0)) return 2;
    const std::string command = argv[1];
    const char* comment_file = argc == 6 ? argv[3] : nullptr;
    const char* archive = argv[argc - 2];
    const std::string mask = argv[argc - 1];
    if (command == "a") {
        std::vector<std::string> names;
        platform::list_directory(
            ".", [](void* c, const char* name) { static_cast<std::vector<std::string>*>(c)->push_back(name); },
            &names);
        std::string out("SI1", 3);
        out += '\0';
        out += '\0';
        if (comment_file != nullptr) {
            std::string comment;
            if (!read_all(comment_file, &comment)) return 1;
            add_entry(&out, "", comment.substr(0, 0xFFFF));
        }
        for (const std::string& name : names) {
            platform::FileInfo info;
            if (platform::file_info(name.c_str(), &info) != platform::IoStatus::ok || !info.is_regular ||
                name.size() > 255 || !platform::dos_wildcard_match(mask, name))
                continue;
            std::string bytes;
            if (!read_all(name.c_str(), &bytes) || bytes.size() > 0xFFFF) return 1;
            add_entry(&out, name, bytes);
        }
        std::string name = archive;
        const size_t slash = name.rfind('/');
        if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) name += ".NEW";
        return write_all(name.c_str(), out) ? 0 : 1;
    }
    std::string a;
    if (!read_all(archive, &a)) return 1;
    std::vector<Entry> entries;
    const bool whole = parse(a, &entries);
    if (command == "t") {
        if (!whole) return 1;
        for (const Entry& e : entries)
            if (e.name == "FAILTEST") return 1;
        return 0;
    }
    if (command != "x") return 2;
    for (const Entry& e : entries) {
        if (e.name.empty() || e.name == "." || e.name == ".." || e.name.find('/') != std::string::npos ||
            e.name.find('\0') != std::string::npos || !platform::dos_wildcard_match(mask, e.name))
            continue;
        if (!write_all(e.name.c_str(), e.bytes)) return 1;
    }
    return (a.size() >= head_size && (a[4] & 1)) ? 1 : 0;
}
