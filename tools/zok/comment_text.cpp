// comment_text.cpp - converting comment files to and from the archive's
// form, with the one code page 437 table of archive/cp437.
#include "tools/zok/comment_text.h"

#include <algorithm>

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
        const std::string body = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? file.substr(3) : file;
        const size_t stop = zok::utf8_to_cp437(body, &text);
        if (stop != body.size()) {
            // One byte per character: the bytes made before the character
            // give its line and column.
            const size_t last_feed = text.rfind('\n');
            const size_t line_start = last_feed == std::string::npos ? 0 : last_feed + 1;
            problem->line = 1 + size_t(std::count(text.begin(), text.end(), '\n'));
            problem->column = text.size() - line_start + 1;
            zok::utf8_decode(reinterpret_cast<const uint8_t*>(body.c_str()) + stop, &problem->code_point);
            return false;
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
