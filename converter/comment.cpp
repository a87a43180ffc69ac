// comment.cpp - carrying the comments of ZIP, ARJ and ZOK archives into
// the comment file, and file-list lines.
//
// ZIP and ARJ comments are read by comment_readers.cpp; a ZOK archive's
// comment is written by "zok cw".
#include "converter/comment.h"

#include "converter/comment_readers.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "converter/convert.h"
#include "archive/ascii.h"
#include "platform/file.h"
#include "platform/dir.h"
#include "platform/file_update.h"
#include "platform/path.h"

namespace zokconv {

namespace {

// A blank is not printable here, so a blank, a control character or a byte from 0x80 up ends a
// word. The cast keeps the result the same where char is signed.
bool printable(char c) { return (unsigned char)c >= 0x21 && (unsigned char)c <= 0x7E; }

// Empties the comment file, or makes it: the file load_config made to hold
// the name for this run (never a name found on disk), so it is written as
// it is and stays in place between archives.
bool create_comment_file(const std::string& name, platform::File* out) {
    return platform::file_create(name.c_str(), 0, out) == platform::IoStatus::ok;
}

// Failures are silent: the comment is then missing or cut short, and the conversion goes on.
void write_text(const std::string& name, const std::string& text) {
    platform::File f;
    if (!create_comment_file(name, &f)) return;
    size_t written = 0;
    platform::file_write(f, text.data(), text.size(), &written);
    platform::file_close(&f);
}

} // namespace

void empty_comment_file(Run& run) {
    platform::File f;
    if (!run.config.comment_file_name.empty() && create_comment_file(run.config.comment_file_name, &f))
        platform::file_close(&f);
}

void extract_comment(Run& run, const std::string& path, size_t type) {
    const std::string& name = run.config.comment_file_name;
    if (name.empty()) return;
    const char* type_name = run.config.types[type].name;
    if (zok::equal_ignoring_ascii_case(type_name, "ZOK")) {
        // run_program can change the run's exit code; putting it back keeps a failed comment
        // extraction from counting as a failed conversion.
        int saved = run.exit_code;
        run_program(run, "ZOK CW -C-", {path, name});
        run.exit_code = saved;
    }
    if (zok::equal_ignoring_ascii_case(type_name, "ARJ")) write_text(name, read_arj_comment(path));
    if (zok::equal_ignoring_ascii_case(type_name, "ZIP")) write_text(name, read_zip_comment(path));
    // Covers formats without a reader and a ZOK command that left no file. An existing file keeps
    // its content, so this cannot wipe a comment just extracted.
    if (!platform::name_exists(name.c_str())) write_text(name, std::string());
}

void replace_size(std::string* line, uint32_t old_size, uint32_t new_size) {
    char o[16], n[16];
    std::snprintf(o, sizeof o, "%lu", (unsigned long)old_size);
    std::snprintf(n, sizeof n, "%lu", (unsigned long)new_size);
    size_t lo = std::strlen(o), ln = std::strlen(n);
    size_t at = line->find(o);
    if (at == std::string::npos) return;
    // The digits must stand alone; a printable neighbour means they belong to a longer number or
    // word, and the line stays as it is.
    if (at > 0 && printable((*line)[at - 1])) return;
    if (at + lo < line->size() && printable((*line)[at + lo])) return;
    // A longer number grows to the left, over blanks only. With 950 at index 8 and 12000 as the
    // new size, grow is 2, indexes 6 and 7 must be blank, and the new digits fill 6 to 10, ending
    // in the same column.
    if (ln > lo) {
        size_t grow = ln - lo;
        if (at < grow + 1) return; // would take the line's first character
        for (size_t i = at - grow; i < at; ++i)
            if ((*line)[i] != ' ') return;
    }
    // Blanking first leaves no old digits in front of a shorter number.
    for (size_t i = 0; i < lo; ++i) (*line)[at + i] = ' ';
    size_t start = at + lo - ln;
    for (size_t i = 0; i < ln; ++i) (*line)[start + i] = n[i];
}

void update_file_list(Run& run, const std::string& entry, const std::string& old_path,
                      uint32_t old_size, uint32_t new_size) {
    const std::string name = platform::path_last_part(old_path);
    size_t d = name.find('.');
    if (d == std::string::npos) return;
    const size_t n = name.size();
    // An entry with a folder in it is used as given; a bare name means a list beside the old
    // archive.
    const std::string list = platform::path_last_separator(entry) != std::string::npos
                                 ? entry
                                 : platform::path_beside(old_path, entry);

    platform::File f;
    if (platform::file_open_read_write(list.c_str(), &f) != platform::IoStatus::ok) return;
    std::string text;
    char buffer[16384];
    for (;;) {
        size_t got = 0;
        if (platform::file_read(f, buffer, sizeof buffer, &got) != platform::IoStatus::ok ||
            got == 0)
            break;
        text.append(buffer, got);
    }

    // Lines as a 128-byte line reader gives them: at most 127 bytes, the
    // line feed included.
    size_t start = 0;
    // The text holds the file from its first byte, so start is also the file offset that the write
    // below seeks to.
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && end - start < 127) {
            if (text[end++] == '\n') break;
        }
        std::string line = text.substr(start, end - start);
        for (size_t q = 0; q < line.size(); ++q) {
            if (line[q] != '.' || q < d) continue;
            // Lines up this dot with the first dot of the name: for FOO.ZIP, d is 3, so a dot at 5
            // puts the name at 2 to 8. The test of q against d above keeps this subtraction from
            // wrapping.
            size_t s = q - d;
            if (s + n > line.size()) continue;
            bool same = true;
            for (size_t i = 0; i < n && same; ++i)
                same = zok::ascii_upper(line[s + i]) == zok::ascii_upper(name[i]);
            if (!same) continue;
            // Keeps FOO.ZIP from matching inside MYFOO.ZIP.
            if (s > 0 && printable(line[s - 1])) continue;

            char extension[8];
            // Pads or cuts the first configured type's name to exactly three characters, so the
            // line keeps its length.
            std::snprintf(extension, sizeof extension, "%-3.3s", run.config.types[0].name);
            bool upper_case = q + 1 < line.size() && line[q + 1] >= 'A' && line[q + 1] <= 'Z';
            for (size_t i = 0; i < 3 && q + 1 + i < line.size(); ++i)
                line[q + 1 + i] =
                    upper_case ? zok::ascii_upper(extension[i]) : zok::ascii_lower(extension[i]);
            // When the size cannot be replaced, the line is still written with its new extension.
            replace_size(&line, old_size, new_size);
            size_t written = 0;
            if (platform::file_seek(f, uint32_t(start)) == platform::IoStatus::ok)
                platform::file_write(f, line.data(), line.size(), &written);
            screen(run, "\nUpdating " + list);
            platform::file_close(&f);
            return;
        }
        start = end;
    }
    platform::file_close(&f);
}

} // namespace zokconv
