// cp437.h - the PC's character set, code page 437, as Unicode.
//
// Archived names are code page 437 bytes, and the text screen shows cells of
// them; both are turned into UTF-8 here, from one table, and texts written
// here in UTF-8 (comments, the authenticity record's names) are turned back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zok {

// The character of a byte: 0x80 to 0xFF mapped, bytes below 0x80 as they are.
uint16_t cp437_to_unicode(uint8_t byte);

// What the PC's screen showed for a byte: like cp437_to_unicode, but the
// control bytes 0x00 to 0x1F and 0x7F give their glyphs (0x00 a blank).
uint16_t cp437_glyph(uint8_t byte);

// The byte of a character: ASCII as itself, the upper half by the table.
// False when code page 437 has no such character.
bool unicode_to_cp437(uint32_t code_point, uint8_t* byte);

// UTF-8 of a code point below U+10000: 1 to 3 bytes, no terminator.
size_t utf8_encode(uint16_t code_point, char out[3]);

// Decodes one UTF-8 sequence at p; returns its length, or 0 when it is
// malformed (overlong, a surrogate, past U+10FFFF, cut short). Untrusted
// input: p must be followed by a zero byte somewhere (a C string, or the
// terminator behind a std::string's data), since a sequence stops at a byte
// that cannot continue it and a zero never does.
size_t utf8_decode(const uint8_t* p, uint32_t* code_point);

// UTF-8 text as code page 437, one byte per character: ASCII as itself,
// control characters included, the rest by unicode_to_cp437. Untrusted
// input. Returns where the conversion stopped: utf8.size() when every
// character has a byte, else the offset of the first sequence that is
// malformed or whose character code page 437 lacks. *out holds the bytes of
// the characters before that point, so a caller can tell where it lies.
// Written in this header so that only its callers hold it: in cp437.cpp,
// which the self-extractors link, the Windows linker would keep the string
// code it calls even where nothing calls it.
inline size_t utf8_to_cp437(const std::string& utf8, std::string* out) {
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
