// comment_text.cpp - converting comment files to and from the archive's
// form, with the one code page 437 table of platform/cp437.
#include "tools/zok/comment_text.h"

#include "archive/cp437.h"

namespace zok_cli {

namespace {

// Valid UTF-8 all through, with at least one sequence beyond ASCII.
bool is_utf8_beyond_ascii(const std::string& text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.c_str());
    const uint8_t* end = p + text.size();
    bool beyond = false;
    while (p < end) {
        uint32_t cp;
        // A zero byte inside the text decodes as itself, length 1.
        size_t n = zok::utf8_decode(p, &cp);
        if (n == 0) return false;
        beyond = beyond || cp >= 0x80;
        p += n;
    }
    return beyond;
}

} // namespace

bool comment_to_archive_form(const std::string& file, std::string* out, CommentProblem* problem) {
    std::string text;
    if (is_utf8_beyond_ascii(file)) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(file.c_str());
        const uint8_t* end = p + file.size();
        size_t line = 1, column = 1;
        if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
        while (p < end) {
            uint32_t cp = 0;
            p += zok::utf8_decode(p, &cp);
            uint8_t byte = 0;
            if (!zok::unicode_to_cp437(cp, &byte)) {
                problem->line = line;
                problem->column = column;
                problem->code_point = cp;
                return false;
            }
            text += char(byte);
            if (cp == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
    } else {
        text = file;
    }
    if (text.find('\r') == std::string::npos && text.find('\n') != std::string::npos) {
        out->clear();
        for (char c : text) {
            if (c == '\n') *out += '\r';
            *out += c;
        }
    } else {
        *out = std::move(text);
    }
    return true;
}

std::string comment_for_people(const std::string& archived, bool glyphs) {
    std::string out;
    for (size_t i = 0; i < archived.size(); ++i) {
        uint8_t byte = uint8_t(archived[i]);
        if (byte == 0x1A) break;
        if (byte == '\r' && i + 1 < archived.size() && archived[i + 1] == '\n') continue;
        const bool shown_as_glyph = glyphs && byte != '\t' && byte != '\n';
        char piece[3];
        out.append(piece, zok::utf8_encode(shown_as_glyph ? zok::cp437_glyph(byte)
                                                               : zok::cp437_to_unicode(byte),
                                                piece));
    }
    return out;
}

} // namespace zok_cli
