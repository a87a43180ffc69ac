// comment_text.h - the archive comment between the form people write and
// the form the archive keeps.
//
// Readers show a comment as a PC did: code page 437 bytes, lines ending in
// CR LF. A comment written on Linux is usually UTF-8 with bare line feeds,
// which would show as garbage on a staircase, so `zok a -z` converts such a
// file; anything else (code page 437 text, ANSI art, CR LF lines, whatever
// the converter hands over) is taken byte for byte, because guessing there
// would damage what already is in DOS form. `zok cw -u` goes the other way
// for people reading the comment here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zok_cli {

// Where a character of a comment file has no code page 437 form.
struct CommentProblem {
    size_t line = 0;   // 1-based
    size_t column = 0; // 1-based, in characters
    uint32_t code_point = 0;
};

// Untrusted input: the bytes of a comment file. Valid UTF-8 holding
// characters beyond ASCII becomes code page 437 (a leading byte-order mark
// is dropped); lines that end in bare line feeds, with no CR anywhere, end
// in CR LF. Any other file is kept as it is. False, with *problem set, when
// a character has no code page 437 form.
bool comment_to_archive_form(const std::string& file, std::string* out, CommentProblem* problem);

// The archived comment (untrusted) for people: code page 437 as UTF-8,
// CR LF as LF, ending at the first Ctrl-Z as DOS text does. Control bytes
// (ANSI escapes among them) stay as they are, or, with glyphs (for a
// terminal, which must never get them raw), all but tab and line feed
// become the PC's glyphs.
std::string comment_for_people(const std::string& archived, bool glyphs = false);

} // namespace zok_cli
