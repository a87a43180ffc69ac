// ascii.h - letter case of ASCII letters, the way DOS compared names, and
// which characters are ASCII's control characters.
//
// DOS ignored the case of the letters a to z in names, commands and
// keywords, and of nothing else. Every program here follows that rule in
// many places, so it is written once. It lives in archive/ because the
// format core needs it too (a stub's own name ends in ".EXE" in any case)
// and archive/ is the one folder every other folder may include; it knows
// no operating system, only text.
//
// Only the 26 ASCII letters fold. Bytes above 0x7F stay as they are: in a
// code page 437 name the letters with accents (0x80 to 0xA5) are not folded,
// and a UTF-8 name's bytes are compared exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zok {

constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// 0x00 to 0x1F and DEL, 0x7F: no name holds them, and a terminal acts on
// them. c is a byte (unsigned) or a code point; a byte above 0x7F passed
// as a negative char counts as none, as it should.
constexpr bool is_ascii_control(uint32_t c) { return c < 0x20 || c == 0x7F; }

inline std::string ascii_upper_copy(std::string text) {
    for (char& c : text) c = ascii_upper(c);
    return text;
}

inline std::string ascii_lower_copy(std::string text) {
    for (char& c : text) c = ascii_lower(c);
    return text;
}

// Two zero-terminated texts.
inline bool equal_ignoring_ascii_case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (ascii_upper(*a) != ascii_upper(*b)) return false;
    return *a == *b;
}

inline bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

} // namespace zok
