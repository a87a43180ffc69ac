// dos_name.cpp - archived names (backslashes, code page 437) to and from
// platform paths (slashes, UTF-8).
//
// One table of Unicode code points serves both directions: the 128 upper
// code page 437 characters, and the 33 PC glyphs of the control bytes for
// showing text the way the PC's screen did. Going back from UTF-8, only the
// upper table is searched: a glyph such as U+263A names a control byte on
// screen, never in a file name, so it has no byte in a name.
#include "archive/dos_name.h"

#include <cstring>

namespace zok {

namespace {

// Unicode's mapping of IBM code page 437, bytes 0x80 to 0xFF (as iconv's
// IBM437 and Unicode's CP437.TXT give it); dos_name_test recomputes it.
constexpr uint16_t cp437_upper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The glyphs the PC's character generator drew for bytes 0x00 to 0x1F (byte
// 0 is a blank cell); 0x7F is the house.
constexpr uint16_t cp437_control_glyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr uint16_t cp437_delete_glyph = 0x2302;

bool is_control(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// Every code point here is below U+10000, so it takes 1 to 3 bytes.
size_t encode_utf8(uint16_t cp, char out[4]) {
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
}

// Untrusted: name is any zero-terminated byte string from an archive.
bool convert_dos_name(const char* dos_name, bool glyphs, char* out, size_t capacity) {
    size_t used = 0;
    for (const char* p = dos_name; *p; ++p) {
        uint8_t byte = uint8_t(*p);
        char piece[4];
        size_t n;
        if (byte == '\\') {
            piece[0] = '/';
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

// Decodes one UTF-8 sequence at p; returns its length, or 0 when it is
// malformed (overlong, a surrogate, past U+10FFFF, cut short).
size_t decode_utf8(const uint8_t* p, uint32_t* cp) {
    uint8_t lead = p[0];
    size_t n;
    uint32_t value, least;
    if (lead < 0x80) {
        *cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        n = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0; // also stops at the terminating zero
        value = (value << 6) | (p[i] & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *cp = value;
    return n;
}

} // namespace

size_t cp437_to_utf8(uint8_t byte, bool glyphs, char out[4]) {
    if (byte >= 0x80) return encode_utf8(cp437_upper[byte - 0x80], out);
    if (glyphs && is_control(byte))
        return encode_utf8(byte == 0x7F ? cp437_delete_glyph : cp437_control_glyphs[byte], out);
    out[0] = char(byte);
    return 1;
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
    uint8_t first = uint8_t(p[0]) | 0x20;
    if (first >= 'a' && first <= 'z' && p[1] == ':') return true;
    for (;;) {
        const char* end = p;
        while (*end && *end != '\\' && *end != '/') ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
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
        size_t n = decode_utf8(p, &cp);
        if (n == 0) return false;
        p += n;
        uint8_t byte;
        if (cp == '/') {
            byte = '\\';
        } else if (cp == '\\' || cp < 0x20 || cp == 0x7F) {
            return false;
        } else if (cp < 0x80) {
            byte = uint8_t(cp);
        } else {
            size_t i = 0;
            while (i < 128 && cp437_upper[i] != cp) ++i;
            if (i == 128) return false;
            byte = uint8_t(0x80 + i);
        }
        if (capacity - used < 2) return false;
        out[used++] = char(byte);
    }
    if (capacity == 0) return false;
    out[used] = '\0';
    return true;
}

} // namespace zok
