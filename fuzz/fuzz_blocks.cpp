// fuzz_blocks.cpp - libFuzzer target: arbitrary bytes walked as a
// self-extracting archive, below the checksums.
//
// The walk does what the plain self-extractor does with its own file: find
// the marker, read the main header and its comment block, then go from block
// to block, reading file headers and their names and skipping the rest. It
// also reads the authenticity block at the position the main header names.
// Checks are computed but never required to pass, so the fuzzer reaches
// every reader with every value. Beyond crashes it checks the promises the
// extractors build on: a name judged safe converts to a relative path with no
// ".." component, converted names go back to the bytes they came from, and
// the next volume name stays inside its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/dos_name.h"
#include "archive/format.h"
#include "archive/locate.h"

namespace {

// Blocks walked per input; a walk that keeps landing on new positions ends
// here, so every input finishes quickly.
constexpr int max_blocks = 4096;

void require(bool condition) {
    if (!condition) std::abort();
}

struct Image {
    const uint8_t* data;
    size_t size;
};

size_t read_image(void* context, uint32_t position, uint8_t* buffer, size_t size) {
    const Image* image = static_cast<const Image*>(context);
    if (position >= image->size) return 0;
    size_t n = image->size - position;
    if (n > size) n = size;
    std::memcpy(buffer, image->data + position, n);
    return n;
}

// The bytes at position, or null when fewer than size remain.
const uint8_t* at(const Image& image, uint64_t position, size_t size) {
    if (position > image.size || image.size - position < size) return nullptr;
    return image.data + position;
}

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

void walk_blocks(const Image& image, uint32_t position) {
    for (int step = 0; step < max_blocks; ++step) {
        const uint8_t* p = at(image, position, zok::block_head_size);
        if (!p) return;
        zok::BlockHead head;
        require(zok::read_block_head(p, zok::block_head_size, &head));
        uint32_t extra = 0;
        if (const uint8_t* q = at(image, position, zok::block_head_size + 4))
            extra = zok::get_le32(q + zok::block_head_size);
        if (head.block_type == zok::block_file) {
            const uint8_t* fixed = at(image, position, zok::file_header_size);
            if (!fixed) return;
            zok::FileHeader f;
            require(zok::read_file_header(fixed, zok::file_header_size, &f));
            size_t kept = f.name_length < zok::file_name_kept ? f.name_length : zok::file_name_kept;
            const uint8_t* name_bytes = at(image, uint64_t(position) + zok::file_header_size, kept);
            if (!name_bytes) return;
            char name[zok::file_name_kept + 1];
            std::memcpy(name, name_bytes, kept);
            name[kept] = '\0';
            (void)zok::file_header_check(fixed, name_bytes, kept);
            (void)zok::window_code_refused(f.head.block_flags);
            check_name(name);
            extra = f.packed_size;
        }
        uint32_t next = zok::next_block_position(position, head, extra);
        if (next == position) return; // a reader would stand still here
        position = next;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool table_built = false;
    if (!table_built) {
        zok::build_crc32_table();
        table_built = true;
    }
    Image image{data, size};

    uint8_t window[zok::sfx_search_read];
    uint32_t marker = 0;
    if (zok::locate_archive(read_image, &image, 50000, window, &marker)) {
        require(marker <= 50040);
        require(uint64_t(marker) + zok::marker_size < size);
        require(zok::is_marker(data + marker));
        uint32_t main_at = marker + uint32_t(zok::marker_size);
        if (const uint8_t* p = at(image, main_at, zok::main_header_size)) {
            zok::MainHeader m;
            require(zok::read_main_header(p, zok::main_header_size, &m));
            (void)zok::main_header_check(p);
            if (m.head.block_flags & zok::main_has_comment)
                if (const uint8_t* c = at(image, uint64_t(main_at) + zok::main_header_size,
                                          zok::comment_header_size)) {
                    zok::CommentHeader comment;
                    require(zok::read_comment_header(c, zok::comment_header_size, &comment));
                    (void)zok::comment_header_check(c);
                }
            if (m.head.block_flags & zok::main_has_authenticity)
                if (const uint8_t* a = at(image, m.authenticity_position,
                                          zok::authenticity_header_size +
                                              zok::authenticity_record_size)) {
                    zok::AuthenticityHeader h;
                    require(zok::read_authenticity_header(a, zok::authenticity_header_size, &h));
                    (void)zok::authenticity_header_check(a);
                    zok::AuthenticityRecord r;
                    zok::read_authenticity_record(a + zok::authenticity_header_size, &r);
                    require(std::memchr(r.date_text, 0, sizeof r.date_text) != nullptr);
                    require(std::memchr(r.archive_name_text, 0, sizeof r.archive_name_text));
                    require(std::memchr(r.user_name_text, 0, sizeof r.user_name_text));
                }
            walk_blocks(image, main_at + m.head.header_size);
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
