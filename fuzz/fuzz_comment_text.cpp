// fuzz_comment_text.cpp - libFuzzer target for the conversion of comment
// files: any bytes as the file given to zok a -z.
//
// Besides not crashing: a file is either kept byte for byte or converted,
// a conversion at most doubles the size (each line feed gains a CR), and
// the archived form of a comment comes back unchanged from the form for
// people (zok cw -u) whenever its line ends are CR LF pairs only and it has
// no Ctrl-Z, since every character shown to people came from code page 437.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/zok/comment_text.h"

namespace {

bool line_ends_are_pairs(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    std::string archived;
    zok_cli::CommentProblem problem;
    if (!zok_cli::comment_to_archive_form(file, &archived, &problem)) {
        if (problem.line == 0 || problem.column == 0 || problem.code_point < 0x80) __builtin_trap();
        return 0;
    }
    if (archived.size() > 2 * file.size()) __builtin_trap();
    // Plain ASCII with a CR anywhere is in DOS form already: kept.
    bool ascii = true;
    for (unsigned char c : file) ascii = ascii && c < 0x80;
    if (ascii && file.find('\r') != std::string::npos && archived != file) __builtin_trap();
    const std::string people = zok_cli::comment_for_people(archived);
    std::string back;
    if (!zok_cli::comment_to_archive_form(people, &back, &problem)) __builtin_trap();
    if (archived.find('\x1A') == std::string::npos && line_ends_are_pairs(archived) && back != archived)
        __builtin_trap();
    return 0;
}
