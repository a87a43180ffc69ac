// cp437.cpp - the PC's character set, code page 437, as Unicode.
#include "archive/cp437.h"

namespace zok {
namespace {

// Unicode's mapping of IBM code page 437, bytes 0x80 to 0xFF (as iconv's
// IBM437 and Unicode's CP437.TXT give it); a test recomputes it.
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

} // namespace

uint16_t cp437_to_unicode(uint8_t byte) { return byte >= 0x80 ? cp437_upper[byte - 0x80] : byte; }

uint16_t cp437_glyph(uint8_t byte) {
    if (byte < 0x20) return cp437_control_glyphs[byte];
    if (byte == 0x7F) return cp437_delete_glyph;
    return cp437_to_unicode(byte);
}

bool unicode_to_cp437(uint32_t code_point, uint8_t* byte) {
    if (code_point < 0x80) {
        *byte = uint8_t(code_point);
        return true;
    }
    for (unsigned i = 0; i < 128; ++i) {
        if (cp437_upper[i] == code_point) {
            *byte = uint8_t(0x80 + i);
            return true;
        }
    }
    return false;
}

// Every code point here is below U+10000, so it takes 1 to 3 bytes.
size_t utf8_encode(uint16_t cp, char out[3]) {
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

size_t utf8_decode(const uint8_t* p, uint32_t* cp) {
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

size_t utf8_to_cp437(const std::string& utf8, std::string* out) {
    out->clear();
    // c_str: the terminator behind the text ends a sequence cut short.
    const uint8_t* text = reinterpret_cast<const uint8_t*>(utf8.c_str());
    size_t at = 0;
    while (at < utf8.size()) {
        uint32_t cp = 0;
        const size_t n = utf8_decode(text + at, &cp);
        uint8_t byte = 0;
        if (n == 0 || !unicode_to_cp437(cp, &byte)) break;
        out->push_back(char(byte));
        at += n;
    }
    return at;
}

} // namespace zok
