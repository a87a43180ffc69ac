// dos_name.cpp - archived names (backslashes, code page 437) to and from
// platform paths (slashes, UTF-8).
//
// The character set's table (platform/cp437.h) serves both directions.
// Going back from UTF-8 only the upper half counts: a glyph such as U+263A
// names a control byte on screen, never in a file name.
#include "archive/dos_name.h"

#include <cstring>

#include "archive/ascii.h"
#include "archive/cp437.h"

namespace zok {

namespace {

// Untrusted: name is any zero-terminated byte string from an archive.
bool convert_dos_name(const char* dos_name, bool glyphs, char* out, size_t capacity) {
    size_t used = 0;
    for (const char* p = dos_name; *p; ++p) {
        uint8_t byte = uint8_t(*p);
        char piece[4];
        size_t n;
        if (byte == '\\') {
            piece[0] = path_separator_of_names;
            n = 1;
        } else {
            n = cp437_to_utf8(byte, glyphs, piece);
        }
        if (capacity - used < n + 1) return false;
        std::memcpy(out + used, piece, n);
        used += n;
    }
    if (capacity == used) return false;
    out[used] = '\0';
    return true;
}

} // namespace

size_t cp437_to_utf8(uint8_t byte, bool glyphs, char out[4]) {
    if (glyphs && is_ascii_control(byte)) return zok::utf8_encode(zok::cp437_glyph(byte), out);
    return zok::utf8_encode(zok::cp437_to_unicode(byte), out);
}

bool dos_name_to_path(const char* dos_name, char* out, size_t capacity) {
    return convert_dos_name(dos_name, false, out, capacity);
}

bool dos_name_to_display(const char* dos_name, bool glyphs, char* out, size_t capacity) {
    return convert_dos_name(dos_name, glyphs, out, capacity);
}

// Untrusted. Both separators count, since the name becomes a path with '/'
// and a '/' inside an archived name stays one.
bool dos_name_is_unsafe(const char* dos_name) {
    const char* p = dos_name;
    if (p[0] == '\0' || p[0] == '\\' || p[0] == '/') return true;
    if (dos_drive_number(p) != 0) return true;
    for (;;) {
        const char* end = p;
        while (*end && *end != '\\' && *end != '/') {
            // Control bytes: no DOS name holds them, and on this platform
            // they would make names that no listing shows as they are.
            if (is_ascii_control(uint8_t(*end))) return true;
            ++end;
        }
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
        if (*end == '\0') break;
        p = end + 1;
    }
    return windows_names && dos_name_has_component_windows_refuses(dos_name);
}

namespace {

bool is_reserved_device(const char* p, size_t length) {
    // The device name is what stands before the first dot, blanks behind
    // it ignored: "NUL.TXT" and "CON " open the devices too.
    size_t base = 0;
    while (base < length && p[base] != '.') ++base;
    while (base > 0 && p[base - 1] == ' ') --base;
    char upper[4];
    if (base != 3 && base != 4) return false;
    for (size_t i = 0; i < 3; ++i) upper[i] = ascii_upper(p[i]);
    upper[3] = '\0';
    if (base == 3)
        return std::strcmp(upper, "CON") == 0 || std::strcmp(upper, "PRN") == 0 ||
               std::strcmp(upper, "AUX") == 0 || std::strcmp(upper, "NUL") == 0;
    return (std::strcmp(upper, "COM") == 0 || std::strcmp(upper, "LPT") == 0) && p[3] >= '1' &&
           p[3] <= '9';
}

} // namespace

bool dos_name_has_component_windows_refuses(const char* dos_name) {
    const char* p = dos_name;
    for (;;) {
        const char* end = p;
        while (*end && *end != '\\' && *end != '/') {
            if (std::strchr("<>:\"|?*", *end) != nullptr) return true;
            ++end;
        }
        const size_t length = size_t(end - p);
        // "." alone is the folder itself; other names may not end in a dot.
        const bool dot_alone = length == 1 && p[0] == '.';
        if (length > 0 && !dot_alone && (p[length - 1] == '.' || p[length - 1] == ' ')) return true;
        if (is_reserved_device(p, length)) return true;
        if (*end == '\0') return false;
        p = end + 1;
    }
}

// Refused besides what has no code page 437 byte: control characters, which
// no DOS name could hold, and '\', which would become a separator in the
// archive and put the file somewhere else on extraction.
bool path_to_dos_name(const char* path, char* out, size_t capacity) {
    size_t used = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(path);
    while (*p) {
        uint32_t cp;
        size_t n = zok::utf8_decode(p, &cp);
        if (n == 0) return false;
        p += n;
        uint8_t byte;
        if (cp == '/' || (windows_names && cp == '\\')) {
            byte = '\\';
        } else if (cp == '\\' || is_ascii_control(cp)) {
            return false;
        } else if (!zok::unicode_to_cp437(cp, &byte)) {
            return false;
        }
        if (capacity - used < 2) return false;
        out[used++] = char(byte);
    }
    if (capacity == 0) return false;
    out[used] = '\0';
    return true;
}

} // namespace zok
