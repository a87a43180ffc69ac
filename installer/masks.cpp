// masks.cpp - INCLUDE and EXCLUDE masks against archived names.
//
// The rule is the one DOS programs used for 8.3 names, with one difference
// that only long names see: the name and extension parts are compared
// whole, where DOS cut them to 8 and 3 characters. Cut, the mask
// "CONFIG-LOCAL.INI" would also pick "CONFIG-LOCAL-OLD.INI", and "*.HTM"
// every ".HTML" file; for 8.3 names both rules agree. Forward and
// backward slashes both separate directories, so a mask written either way
// works.
#include "installer/masks.h"

#include <cstddef>
#include <cstring>

#include "installer/settings.h"

namespace installer {

namespace {

struct Parts {
    const char* directory;
    size_t directory_length;
    const char* name;
    size_t name_length;
    const char* extension;   // without its dot
    size_t extension_length;
};

bool is_separator(char c) { return c == '\\' || c == '/'; }

Parts split(const char* text) {
    if (((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) && text[1] == ':')
        text += 2;
    Parts p;
    const char* last = text;
    for (const char* c = text; *c != '\0'; ++c)
        if (is_separator(*c)) last = c + 1;
    p.directory = text;
    p.directory_length = size_t(last - text);
    const char* dot = strrchr(last, '.');
    p.name = last;
    p.name_length = dot != nullptr ? size_t(dot - last) : strlen(last);
    p.extension = dot != nullptr ? dot + 1 : last + p.name_length;
    p.extension_length = strlen(p.extension);
    return p;
}

char folded(char c) {
    if (c >= 'a' && c <= 'z') return char(c - 32);
    return is_separator(c) ? '\\' : c;
}

bool has_wildcard(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '*' || text[i] == '?') return true;
    return false;
}

// One part: characters equal or '?' until the mask's '*'; a '?' may also
// stand for nothing at the end of the name's part.
bool part_matches(const char* mask, size_t mask_length, const char* name, size_t name_length) {
    size_t i = 0;
    for (; i < mask_length && mask[i] != '*'; ++i) {
        if (i < name_length) {
            if (mask[i] != '?' && folded(mask[i]) != folded(name[i])) return false;
        } else if (mask[i] != '?') {
            return false;
        }
    }
    if (i == mask_length) return name_length <= mask_length;
    return true;
}

} // namespace

bool matches_mask(const char* mask, const char* name) {
    Parts m = split(mask);
    Parts n = split(name);
    bool wild = has_wildcard(m.name, m.name_length) || has_wildcard(m.extension, m.extension_length);
    if (wild ? m.directory_length > n.directory_length : m.directory_length != n.directory_length)
        return false;
    for (size_t i = 0; i < m.directory_length; ++i)
        if (folded(m.directory[i]) != folded(n.directory[i])) return false;
    return part_matches(m.name, m.name_length, n.name, n.name_length) &&
           part_matches(m.extension, m.extension_length, n.extension, n.extension_length);
}

bool selected_by_masks(const InstallSettings& settings, const char* name) {
    bool included = false;
    size_t at = 0;
    for (const char* m = next_mask(settings.include_masks, &at); m && !included;
         m = next_mask(settings.include_masks, &at))
        included = matches_mask(m, name);
    if (!included) return false;
    at = 0;
    for (const char* m = next_mask(settings.exclude_masks, &at); m; m = next_mask(settings.exclude_masks, &at))
        if (matches_mask(m, name)) return false;
    return true;
}

} // namespace installer
