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
#pragma once

#include <string>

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
// masks of zok's command line (the entries an archive command picks, the
// files zok a expands): the command interpreter's rules.
inline constexpr MaskRules mask_rules_command_line{true, true, false};
// The converter's search for archives to convert.
inline constexpr MaskRules mask_rules_archive_search{false, false, false};
// The installer's INCLUDE and EXCLUDE masks against archived names.
inline constexpr MaskRules mask_rules_installer{true, true, true};

bool dos_mask_match(const char* mask, const char* name, MaskRules rules);

inline bool dos_mask_match(const std::string& mask, const std::string& name, MaskRules rules) {
    return dos_mask_match(mask.c_str(), name.c_str(), rules);
}

// True when the text holds * or ?.
bool has_wildcards(const std::string& text);

} // namespace platform
