// read_commands.cpp - zok cw, t, l and x over the archive core.
//
// These commands read archives with the same records, checks and
// decompressor as the self-extractors, so what `zok t` accepts is what a
// self-extractor can unpack. The archive may begin at offset 0 or sit
// behind a self-extractor stub. The input is untrusted: a header that fails
// its check ends the walk as a broken archive, and entry data is read only
// within the sizes its header gives.
//
// Entries this build cannot read (enciphered ones, or ones continued in
// another volume) are reported and counted as failures, never guessed at.
// `zok x` refuses names that would land outside the destination and never
// overwrites a file that exists.
#include "tools/zok/read_commands.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/dos_name.h"
#include "archive/format.h"
#include "archive/locate.h"
#include "archive/unpack.h"
#include "platform/console.h"
#include "platform/dos_commands.h"
#include "platform/file.h"
#include "platform/name_case.h"

namespace zok_cli {

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

std::string lowered(const char* s) {
    std::string out;
    for (; *s; ++s) out += lower(*s);
    return out;
}

int complain(int code, const std::string& message) {
    std::fprintf(stderr, "zok: %s\n", message.c_str());
    return code;
}

struct Archive {
    platform::File file;
    std::string path;
    uint64_t size = 0;
    uint32_t start = 0;       // the marker's offset
    zok::MainHeader main;
    uint32_t first_block = 0;
    bool solid = false;
};

// Reads exactly what is there, up to size bytes, at position.
size_t read_at(platform::File f, uint32_t position, void* buffer, size_t size) {
    if (platform::file_seek(f, position) != platform::IoStatus::ok) return 0;
    size_t total = 0;
    while (total < size) {
        size_t got = 0;
        if (platform::file_read(f, static_cast<uint8_t*>(buffer) + total, size - total, &got) !=
                platform::IoStatus::ok ||
            got == 0)
            break;
        total += got;
    }
    return total;
}

size_t read_for_search(void* context, uint32_t position, uint8_t* buffer, size_t size) {
    return read_at(*static_cast<platform::File*>(context), position, buffer, size);
}

// The archive's name as given, or found ignoring case, or with ".ZOK"
// added when its last component has no extension.
std::string resolve_archive_name(const std::string& given) {
    char found[4096];
    if (platform::resolve_name_ignoring_case(given.c_str(), found, sizeof found)) return found;
    size_t slash = given.rfind('/');
    std::string last = slash == std::string::npos ? given : given.substr(slash + 1);
    if (last.find('.') == std::string::npos &&
        platform::resolve_name_ignoring_case((given + ".ZOK").c_str(), found, sizeof found))
        return found;
    return given;
}

bool open_archive(const std::string& given, Archive* a, std::string* why) {
    a->path = resolve_archive_name(given);
    platform::IoStatus status = platform::file_open_read(a->path.c_str(), &a->file);
    if (status != platform::IoStatus::ok) {
        *why = "cannot open " + given + ": " +
               (status == platform::IoStatus::not_found ? "no such file" : "cannot read it");
        return false;
    }
    platform::file_size(a->file, &a->size);
    uint8_t head[zok::marker_size];
    if (read_at(a->file, 0, head, sizeof head) == sizeof head && zok::is_marker(head)) {
        a->start = 0;
    } else {
        std::vector<uint8_t> window(zok::sfx_search_read);
        uint32_t limit = a->size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(a->size);
        if (!zok::locate_archive(read_for_search, &a->file, limit, window.data(), &a->start)) {
            *why = given + " is not a ZOK archive";
            return false;
        }
    }
    uint8_t main_bytes[zok::main_header_size];
    uint32_t main_at = a->start + uint32_t(zok::marker_size);
    if (read_at(a->file, main_at, main_bytes, sizeof main_bytes) != sizeof main_bytes ||
        !zok::read_main_header(main_bytes, sizeof main_bytes, &a->main) ||
        a->main.head.block_type != zok::block_main ||
        zok::main_header_check(main_bytes) != a->main.head.header_check) {
        *why = given + ": broken archive (main header)";
        return false;
    }
    uint32_t header_size = a->main.head.header_size < zok::main_header_size
                               ? uint32_t(zok::main_header_size)
                               : a->main.head.header_size;
    a->first_block = main_at + header_size;
    a->solid = (a->main.head.block_flags & zok::main_is_solid) != 0;
    return true;
}

// ---- unpacking ---------------------------------------------------------------

struct Source {
    platform::File file;
    uint32_t left = 0; // packed bytes of the entry not yet delivered
};

struct Sink {
    uint32_t crc = 0xFFFFFFFFu;
    platform::File out;        // not open: test only
    std::string* collect = nullptr;
    bool write_failed = false;
};

size_t source_read(void* context, uint8_t* destination, size_t count) {
    Source* s = static_cast<Source*>(context);
    if (count > s->left) count = s->left;
    size_t total = 0;
    while (total < count) {
        size_t got = 0;
        if (platform::file_read(s->file, destination + total, count - total, &got) !=
                platform::IoStatus::ok ||
            got == 0)
            break;
        total += got;
    }
    s->left -= uint32_t(total);
    return total;
}

void sink_write(void* context, const uint8_t* data, size_t count) {
    Sink* s = static_cast<Sink*>(context);
    s->crc = zok::crc32_update(s->crc, data, count);
    if (s->collect) s->collect->append(reinterpret_cast<const char*>(data), count);
    if (platform::is_open(s->out) && !s->write_failed) {
        size_t written = 0;
        if (platform::file_write(s->out, data, count, &written) != platform::IoStatus::ok ||
            written != count)
            s->write_failed = true;
    }
}

struct Decoder {
    std::unique_ptr<zok::Unpacker> unpacker{new zok::Unpacker()};
    // One block, window first, as the self-extractors lay out their work area.
    std::vector<uint8_t> work =
        std::vector<uint8_t>(zok::unpack_window_size + zok::unpack_input_size);
};

// Produces the bytes of one item (entry or comment) into sink: stored items
// are copied, packed ones go through the decompressor.
void produce(Decoder& d, platform::File f, uint32_t data_at, uint32_t packed_size,
             uint32_t unpacked_size, bool stored, bool solid, Sink* sink) {
    Source source{f, packed_size};
    if (platform::file_seek(f, data_at) != platform::IoStatus::ok) return;
    if (stored) {
        uint8_t buffer[16384];
        uint32_t left = unpacked_size < packed_size ? unpacked_size : packed_size;
        while (left > 0) {
            size_t n = source_read(&source, buffer, left < sizeof buffer ? left : sizeof buffer);
            if (n == 0) break;
            sink_write(sink, buffer, n);
            left -= uint32_t(n);
        }
        return;
    }
    // The decompressor has one context for both callbacks.
    struct Pipe {
        Source* source;
        Sink* sink;
    } pipe{&source, sink};
    zok::UnpackIo io = {
        [](void* c, uint8_t* destination, size_t count) {
            return source_read(static_cast<Pipe*>(c)->source, destination, count);
        },
        [](void* c, const uint8_t* data, size_t count) {
            sink_write(static_cast<Pipe*>(c)->sink, data, count);
        },
        &pipe};
    zok::unpack_file(d.unpacker.get(), d.work.data(), d.work.data() + zok::unpack_window_size, solid,
                     int32_t(unpacked_size), io);
}

// ---- the comment -------------------------------------------------------------

enum class CommentResult { none, ok, broken };

CommentResult read_comment(Archive& a, Decoder& d, std::string* text) {
    text->clear();
    if (!(a.main.head.block_flags & zok::main_has_comment)) return CommentResult::none;
    uint32_t at = a.start + uint32_t(zok::marker_size + zok::main_header_size);
    uint8_t bytes[zok::comment_header_size];
    zok::CommentHeader h;
    if (read_at(a.file, at, bytes, sizeof bytes) != sizeof bytes ||
        !zok::read_comment_header(bytes, sizeof bytes, &h) ||
        zok::comment_header_check(bytes) != h.head.header_check ||
        h.head.header_size < zok::comment_header_size)
        return CommentResult::broken;
    Sink sink;
    sink.collect = text;
    produce(d, a.file, at + uint32_t(zok::comment_header_size),
            uint32_t(h.head.header_size - zok::comment_header_size), h.text_size,
            h.method == zok::method_stored, false, &sink);
    if (text->size() != h.text_size || uint16_t(~sink.crc) != h.text_check)
        return CommentResult::broken;
    return CommentResult::ok;
}

// ---- walking the entries -----------------------------------------------------

struct Item {
    zok::FileHeader header;
    char name[zok::file_name_kept + 1] = {};
    uint32_t data_at = 0;
};

enum class Next { item, end, broken };

// Reads the header at *position and moves *position behind its data.
Next next_item(Archive& a, uint32_t* position, Item* item) {
    for (;;) {
        uint32_t block_start = *position;
        if (block_start >= a.size) return Next::end;
        uint8_t fixed[zok::file_header_size];
        size_t got = read_at(a.file, block_start, fixed, sizeof fixed);
        if (got == 0) return Next::end;
        zok::BlockHead head;
        if (!zok::read_block_head(fixed, got, &head)) return Next::broken;
        if (head.block_type != zok::block_file) {
            uint32_t extra = 0;
            if (head.block_flags & zok::flag_has_extra_size) {
                if (got < zok::block_head_size + 4) return Next::broken;
                extra = zok::get_le32(fixed + zok::block_head_size);
            }
            uint32_t next = zok::next_block_position(block_start, head, extra);
            if (next <= block_start) return Next::broken;
            *position = next;
            continue;
        }
        if (!zok::read_file_header(fixed, got, &item->header)) return Next::broken;
        size_t keep = item->header.name_length < zok::file_name_kept ? item->header.name_length
                                                                     : zok::file_name_kept;
        size_t name_got = read_at(a.file, block_start + uint32_t(zok::file_header_size),
                                  item->name, keep);
        item->name[name_got] = '\0';
        if (name_got != keep ||
            zok::file_header_check(fixed, reinterpret_cast<const uint8_t*>(item->name),
                                   name_got) != item->header.head.header_check)
            return Next::broken;
        uint32_t data_start = block_start + item->header.head.header_size;
        uint32_t behind_name = block_start + uint32_t(zok::file_header_size + name_got);
        if (data_start < behind_name) data_start = behind_name;
        item->data_at = data_start;
        uint64_t next = uint64_t(data_start) + item->header.packed_size;
        if (next > a.size) return Next::broken; // data cut short
        *position = uint32_t(next);
        return Next::item;
    }
}

bool is_directory(const Item& item) {
    return (item.header.attributes & platform::dos_attr_directory) != 0;
}
bool is_label(const Item& item) {
    return (item.header.attributes & platform::dos_attr_volume_label) != 0;
}

std::string shown_name(const char* dos_name) {
    char text[zok::file_name_kept * 3 + 1];
    if (!zok::dos_name_to_display(dos_name, platform::console_output_is_terminal(), text,
                                  sizeof text))
        return dos_name;
    return text;
}

// Why an entry cannot be unpacked by this build, or null.
const char* unsupported(const Item& item) {
    const zok::FileHeader& h = item.header;
    if (h.head.block_flags & zok::file_is_encrypted) return "enciphered entries are not supported";
    if (h.head.block_flags & zok::file_continues_in_next)
        return "the entry goes on in another volume; volumes are not supported";
    if (h.version_needed != zok::format_version || zok::window_code_refused(h.head.block_flags))
        return "unknown method";
    if (h.unpacked_size > 0x7FFFFFFFu) return "too large";
    return nullptr;
}

void make_parents(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        platform::make_directory(path.substr(0, i).c_str());
    }
}

// ---- the commands ------------------------------------------------------------

enum class Mode { test, list, extract };

// True when masks is empty or one of them matches the last component of
// the entry's name (DOS wildcard rules).
bool selected(const std::vector<std::string>& masks, const std::string& name) {
    if (masks.empty()) return true;
    size_t slash = name.rfind('/');
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    for (const std::string& mask : masks)
        if (platform::dos_wildcard_match(mask, last)) return true;
    return false;
}

int walk(Mode mode, const std::string& archive_name, const std::string& destination,
         const std::vector<std::string>& masks) {
    zok::build_crc32_table();
    Archive a;
    std::string why;
    if (!open_archive(archive_name, &a, &why)) return complain(exit_failure, why);
    Decoder decoder;
    int failures = 0, count = 0;

    if (mode != Mode::list) {
        std::string comment;
        if (read_comment(a, decoder, &comment) == CommentResult::broken) {
            std::printf("comment: CRC FAILED\n");
            ++failures;
        }
    } else {
        std::printf("      Size     Packed  Date       Time   Name\n");
    }

    uint32_t position = a.first_block;
    Item item;
    for (;;) {
        Next next = next_item(a, &position, &item);
        if (next == Next::end) break;
        if (next == Next::broken) {
            platform::file_close(&a.file);
            return complain(exit_failure, archive_name + ": broken archive (file header)");
        }
        if (is_label(item)) continue;
        const zok::FileHeader& h = item.header;
        std::string name = shown_name(item.name);
        // An entry that is not asked for is still unpacked in a solid
        // archive, since the entries behind it continue its stream.
        bool quiet = !selected(masks, name);
        if (quiet && (mode == Mode::list || !a.solid || is_directory(item))) continue;
        if (!quiet) ++count;
        if (mode == Mode::list) {
            uint16_t date = uint16_t(h.file_time >> 16), time = uint16_t(h.file_time);
            std::printf("%10lu %10lu  %04d-%02d-%02d %02d:%02d  %s%s\n",
                        (unsigned long)h.unpacked_size, (unsigned long)h.packed_size,
                        1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11,
                        (time >> 5) & 63, name.c_str(), is_directory(item) ? "/" : "");
            continue;
        }

        std::string path;
        if (mode == Mode::extract && !quiet) {
            char converted[zok::file_name_kept * 3 + 1];
            if (zok::dos_name_is_unsafe(item.name) ||
                !zok::dos_name_to_path(item.name, converted, sizeof converted)) {
                std::printf("%s: unsafe name, not extracted\n", name.c_str());
                ++failures;
                if (!a.solid) continue;
                quiet = true;
            } else {
                path = destination.empty() ? converted : destination + "/" + converted;
            }
        }
        if (is_directory(item)) {
            if (!path.empty()) {
                make_parents(path);
                platform::make_directory(path.c_str());
            }
            std::printf("%-60s OK\n", name.c_str());
            continue;
        }
        if (const char* reason = unsupported(item)) {
            std::printf("%s: %s\n", name.c_str(), reason);
            ++failures;
            continue;
        }

        Sink sink;
        if (!path.empty()) {
            make_parents(path);
            uint8_t attributes = uint8_t(h.attributes & platform::dos_attr_read_only);
            platform::IoStatus status = platform::file_create_new(path.c_str(), attributes, &sink.out);
            if (status != platform::IoStatus::ok) {
                std::printf("%s: %s, not extracted\n", name.c_str(),
                            status == platform::IoStatus::exists ? "exists" : "cannot create");
                ++failures;
                // A solid stream still has to pass through this entry.
                if (!a.solid) continue;
                path.clear();
                quiet = true;
            }
        }
        bool solid = (h.head.block_flags & zok::file_solid_with_previous) != 0;
        produce(decoder, a.file, item.data_at, h.packed_size, h.unpacked_size,
                h.method == zok::method_stored, solid, &sink);
        bool ok = ~sink.crc == h.data_crc && !sink.write_failed;
        if (platform::is_open(sink.out)) {
            platform::file_set_dos_time(sink.out, uint16_t(h.file_time), uint16_t(h.file_time >> 16));
            platform::file_close(&sink.out);
            if (!ok) platform::file_delete(path.c_str());
        }
        if (quiet) continue;
        std::printf("%-60s %s\n", name.c_str(),
                    ok ? "OK" : sink.write_failed ? "WRITE FAILED" : "CRC FAILED");
        if (!ok) ++failures;
    }
    platform::file_close(&a.file);
    if (mode == Mode::list) {
        std::printf("%d entries\n", count);
        return exit_ok;
    }
    if (failures) {
        std::printf("%d of %d entries failed\n", failures, count);
        return exit_failure;
    }
    std::printf("%d entries OK\n", count);
    return exit_ok;
}

int write_comment(const std::string& archive_name, const std::string& file) {
    zok::build_crc32_table();
    Archive a;
    std::string why;
    if (!open_archive(archive_name, &a, &why)) return complain(exit_failure, why);
    Decoder decoder;
    std::string comment;
    CommentResult result = read_comment(a, decoder, &comment);
    platform::file_close(&a.file);
    if (result == CommentResult::broken)
        return complain(exit_failure, archive_name + ": the comment fails its check");
    platform::File out;
    platform::IoStatus status = platform::file_create(file.c_str(), 0, &out);
    if (status != platform::IoStatus::ok) return complain(exit_failure, "cannot create " + file);
    size_t written = 0;
    status = platform::file_write(out, comment.data(), comment.size(), &written);
    platform::file_close(&out);
    if (status != platform::IoStatus::ok || written != comment.size()) {
        platform::file_delete(file.c_str());
        return complain(exit_failure, "cannot write " + file);
    }
    return exit_ok;
}

int usage(const std::string& message) {
    std::fprintf(stderr, "zok: %s\nTry 'zok -h' for help.\n", message.c_str());
    return exit_usage;
}

} // namespace

bool is_read_command(const char* word) {
    std::string w = lowered(word);
    return w == "cw" || w == "t" || w == "l" || w == "x";
}

int run_read_command(int argc, char** argv) {
    std::string command = lowered(argv[1]);
    std::vector<std::string> words;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // "-c-" (no confirmation) is what DOS-era callers pass to cw; there
        // is nothing to confirm here.
        if (command == "cw" && arg.size() >= 2 && arg[0] == '-' && lower(arg[1]) == 'c' &&
            (arg.size() == 2 || (arg.size() == 3 && (arg[2] == '-' || arg[2] == '+'))))
            continue;
        if (arg.size() >= 2 && arg[0] == '-') return usage("unknown option " + arg);
        words.push_back(arg);
    }
    if (command == "cw") {
        if (words.size() != 2) return usage("usage: zok cw [-c-] ARCHIVE FILE");
        return write_comment(words[0], words[1]);
    }
    if (words.empty()) return usage("no archive name given");
    if (command == "x") {
        // Words with wildcards are masks; one other word is the destination.
        std::string destination;
        std::vector<std::string> masks;
        for (size_t i = 1; i < words.size(); ++i) {
            if (platform::has_wildcards(words[i])) {
                masks.push_back(words[i]);
            } else if (destination.empty()) {
                destination = words[i];
            } else {
                return usage("usage: zok x ARCHIVE [DIR] [MASK...]");
            }
        }
        while (destination.size() > 1 && destination.back() == '/') destination.pop_back();
        if (!destination.empty()) {
            platform::FileInfo info;
            if (platform::file_info(destination.c_str(), &info) != platform::IoStatus::ok &&
                platform::make_directory(destination.c_str()) != platform::IoStatus::ok)
                return complain(exit_failure, "cannot create " + destination);
        }
        return walk(Mode::extract, words[0], destination, masks);
    }
    std::vector<std::string> masks(words.begin() + 1, words.end());
    return walk(command == "t" ? Mode::test : Mode::list, words[0], std::string(), masks);
}

} // namespace zok_cli
