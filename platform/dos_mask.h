// dos_mask.h - DOS wildcard masks ("*.TXT", "A?.DOC") against names, under
// rules that are named for the program part that uses them.
//
// DOS programs did not agree on what a mask means, and ours keep their
// differences: the command line's DEL, COPY and REN, the converter's search
// for archives and the installer's INCLUDE and EXCLUDE each answer some
// masks differently. Each difference is a field of MaskRules, and each use
// has its record below, so the one matcher serves them all and a reader
// sees which rule a caller chose. Letter case never counts, for ASCII
// letters only (archive/ascii.h): bytes above 0x7F, the accented letters of
// code page 437 among them, match only themselves. Everywhere "*" covers the
// rest of the part it stands in and "?" one character.
//
//   mask       name         command_line  archive_search  installer
//   A?.TXT     A.TXT        yes           no              yes
//   ??         A            yes           no              yes
//   *.*        README       yes           no              yes
//   *.         README       yes           no              yes
//   *.B.TXT    A.B.TXT      yes           no              yes
//   A*.TXT     DOC\A1.TXT   no            no              yes
//   C:*.TXT    A.TXT        no            no              yes
//   *          README.TXT   no            no              no
//   *          .profile     no            no              no
//
// tests/unit/dos_mask_test.cpp checks these and more, rule set by rule set.
//
// Masks and names come from users, configurations, archives and scripts:
// any zero-terminated text is fine, nothing is read past its end.
//
// The matcher is written in this header, as platform/path.h is: pure text
// work, a few dozen lines, and every target that compiles one of its
// callers then has it, whichever list of sources it builds from.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "archive/ascii.h"
#include "archive/dos_name.h"

namespace platform {

struct MaskRules {
    // The mask and the name are each cut at their last dot into a base and
    // an extension (empty when there is no dot), and base is matched
    // against base, extension against extension. So a mask without a dot
    // asks for a name without one, "*.*" matches every name, and "*."
    // matches a name without an extension. Off: the two are read side by
    // side in one pass; a "*" moves the mask on to its next dot and the
    // name on to its last dot (to its end once past it), so "*.*" needs a
    // name with a dot and "*" one without.
    bool extension_apart;
    // A "?" facing the end of the name's part (or of the whole name, read in
    // one pass) stands for no character: "A?.TXT" matches "A.TXT" and "??"
    // matches "A". Off: every "?" takes one character.
    bool question_may_be_missing;
    // Mask and name are DOS paths: a leading drive letter and colon is
    // dropped, the folders (everything up to the last '\' or '/') are
    // compared apart, letter case ignored and the two slashes alike, and
    // only the last parts go through the rules above. A mask with a
    // wildcard in its last part matches in its folder and in every folder
    // below ("*.TXT" anywhere, "DOC\*.*" in DOC and below); one without
    // must name the folder exactly. Off: a slash is a character like any
    // other (the callers hand over the last part of a path).
    bool dos_paths;
};

// DEL, COPY and REN of the converter's built-in command layer, and the
// files zok a expands: the command interpreter's rules.
inline constexpr MaskRules mask_rules_command_line{true, true, false};
// The entries an archive command of zok picks: the command interpreter's
// rules over the last part, and a folder part that names a folder in which
// and below which the mask matches ("*.TXT" everywhere, "DOC\*.TXT" in DOC
// and below).
inline constexpr MaskRules mask_rules_archive_names{true, true, true};
// The converter's search for archives to convert.
inline constexpr MaskRules mask_rules_archive_search{false, false, false};
// The installer's INCLUDE and EXCLUDE masks against archived names.
inline constexpr MaskRules mask_rules_installer{true, true, true};

// The matcher walks both texts by position and length, with no copies and
// no allocation (the installer stub runs it for every entry against every
// mask), so a part is never read beyond its end.
namespace dos_mask_detail {

struct Text {
    const char* at;
    size_t length;
};

inline bool is_dos_separator(char c) { return c == '\\' || c == '/'; }

inline bool same_character(char a, char b) { return zok::ascii_upper(a) == zok::ascii_upper(b); }

inline bool holds_wildcard(Text t) {
    for (size_t i = 0; i < t.length; ++i)
        if (t.at[i] == '*' || t.at[i] == '?') return true;
    return false;
}

// The position of the last dot, or length when there is none.
inline size_t last_dot(Text t) {
    for (size_t i = t.length; i > 0; --i)
        if (t.at[i - 1] == '.') return i - 1;
    return t.length;
}

// A DOS path without its drive, cut behind its last slash.
inline void cut_dos_path(const char* text, Text* folder, Text* last) {
    if (zok::dos_drive_number(text) != 0) text += 2;
    size_t length = std::strlen(text), cut = 0;
    for (size_t i = 0; i < length; ++i)
        if (is_dos_separator(text[i])) cut = i + 1;
    *folder = {text, cut};
    *last = {text + cut, length - cut};
}

inline bool folder_matches(Text mask, Text name, bool anywhere_below) {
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
inline bool part_matches(Text mask, Text name, bool question_may_be_missing) {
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

inline bool parts_match(Text mask, Text name, bool question_may_be_missing) {
    const size_t m = last_dot(mask), n = last_dot(name);
    const Text mask_extension =
        m == mask.length ? Text{mask.at + m, 0} : Text{mask.at + m + 1, mask.length - m - 1};
    const Text name_extension =
        n == name.length ? Text{name.at + n, 0} : Text{name.at + n + 1, name.length - n - 1};
    return part_matches({mask.at, m}, {name.at, n}, question_may_be_missing) &&
           part_matches(mask_extension, name_extension, question_may_be_missing);
}

// Mask and name side by side in one pass.
inline bool read_in_one_pass(Text mask, Text name, bool question_may_be_missing) {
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

} // namespace dos_mask_detail

inline bool dos_mask_match(const char* mask, const char* name, MaskRules rules) {
    using namespace dos_mask_detail;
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

inline bool dos_mask_match(const std::string& mask, const std::string& name, MaskRules rules) {
    return dos_mask_match(mask.c_str(), name.c_str(), rules);
}

// True when the text holds * or ?.
inline bool has_wildcards(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

} // namespace platform
