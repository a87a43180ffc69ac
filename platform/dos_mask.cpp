// dos_mask.cpp - the one DOS mask matcher; the rules are in dos_mask.h.
//
// Pure text work over the zero-terminated mask and name, with no copies
// and no allocation: the installer stub calls it for every entry against
// every mask. Both texts are walked by position and length, so a part is
// never read beyond its end.
#include "platform/dos_mask.h"

#include <cstring>

#include "archive/ascii.h"

namespace platform {

namespace {

struct Text {
    const char* at;
    size_t length;
};

bool is_dos_separator(char c) { return c == '\\' || c == '/'; }

bool same_character(char a, char b) { return zok::ascii_upper(a) == zok::ascii_upper(b); }

bool holds_wildcard(Text t) {
    for (size_t i = 0; i < t.length; ++i)
        if (t.at[i] == '*' || t.at[i] == '?') return true;
    return false;
}

// The position of the last dot, or length when there is none.
size_t last_dot(Text t) {
    for (size_t i = t.length; i > 0; --i)
        if (t.at[i - 1] == '.') return i - 1;
    return t.length;
}

// A DOS path without its drive, cut behind its last slash.
void cut_dos_path(const char* text, Text* folder, Text* last) {
    const char letter = zok::ascii_upper(text[0]);
    if (letter >= 'A' && letter <= 'Z' && text[1] == ':') text += 2;
    size_t length = std::strlen(text), cut = 0;
    for (size_t i = 0; i < length; ++i)
        if (is_dos_separator(text[i])) cut = i + 1;
    *folder = {text, cut};
    *last = {text + cut, length - cut};
}

bool folder_matches(Text mask, Text name, bool anywhere_below) {
    if (anywhere_below ? mask.length > name.length : mask.length != name.length) return false;
    for (size_t i = 0; i < mask.length; ++i) {
        const char m = mask.at[i], n = name.at[i];
        if (!(is_dos_separator(m) && is_dos_separator(n)) && !same_character(m, n)) return false;
    }
    return true;
}

// One part (a base or an extension): characters equal or "?" up to the
// mask's "*", which takes the rest; without a "*" the name's part must end
// where the mask's does.
bool part_matches(Text mask, Text name, bool question_may_be_missing) {
    size_t i = 0;
    for (; i < mask.length && mask.at[i] != '*'; ++i) {
        if (i < name.length) {
            if (mask.at[i] != '?' && !same_character(mask.at[i], name.at[i])) return false;
        } else if (mask.at[i] != '?' || !question_may_be_missing) {
            return false;
        }
    }
    return i < mask.length || name.length <= mask.length;
}

bool parts_match(Text mask, Text name, bool question_may_be_missing) {
    const size_t m = last_dot(mask), n = last_dot(name);
    const Text mask_extension =
        m == mask.length ? Text{mask.at + m, 0} : Text{mask.at + m + 1, mask.length - m - 1};
    const Text name_extension =
        n == name.length ? Text{name.at + n, 0} : Text{name.at + n + 1, name.length - n - 1};
    return part_matches({mask.at, m}, {name.at, n}, question_may_be_missing) &&
           part_matches(mask_extension, name_extension, question_may_be_missing);
}

// Mask and name side by side in one pass.
bool read_in_one_pass(Text mask, Text name, bool question_may_be_missing) {
    const size_t name_dot = last_dot(name);
    size_t m = 0, n = 0;
    for (;;) {
        if (m < mask.length && mask.at[m] == '*') {
            while (m < mask.length && mask.at[m] != '.') ++m;
            n = name_dot < name.length && n <= name_dot ? name_dot : name.length;
            continue;
        }
        if (m >= mask.length) return n >= name.length;
        if (n >= name.length) {
            if (!question_may_be_missing || mask.at[m] != '?') return false;
            ++m;
            continue;
        }
        if (mask.at[m] != '?' && !same_character(mask.at[m], name.at[n])) return false;
        ++m;
        ++n;
    }
}

} // namespace

bool dos_mask_match(const char* mask, const char* name, MaskRules rules) {
    Text m{mask, std::strlen(mask)}, n{name, std::strlen(name)};
    if (rules.dos_paths) {
        Text mask_folder, name_folder;
        cut_dos_path(mask, &mask_folder, &m);
        cut_dos_path(name, &name_folder, &n);
        if (!folder_matches(mask_folder, name_folder, holds_wildcard(m))) return false;
    }
    return rules.extension_apart ? parts_match(m, n, rules.question_may_be_missing)
                                 : read_in_one_pass(m, n, rules.question_may_be_missing);
}

bool has_wildcards(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

} // namespace platform
