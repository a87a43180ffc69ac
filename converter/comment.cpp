// comment.cpp - comments of ZIP, ARJ and ZOK archives, and file-list lines.
//
// The converter reads only as much of the ZIP and ARJ formats as it takes
// to find the comment: the first bytes to recognise the format, then the
// ZIP end record searched backwards from the end, or the ARJ main header's
// two zero-terminated texts. Headers are not checked; a broken archive just
// gives a shorter or empty comment. Every read is bounded by what the file
// holds.
#include "converter/comment.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "converter/convert.h"
#include "platform/file.h"
#include "platform/dir.h"
#include "platform/file_update.h"

namespace zokconv {

namespace {

// How far back from the end the ZIP end record is looked for: the longest
// comment (65,535 bytes) behind the record's 22 fixed bytes, with room.
constexpr uint32_t zip_search_positions = 65600;

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool read_at(platform::File f, uint64_t position, uint8_t* buffer, size_t size, size_t* got) {
    *got = 0;
    if (position > 0xFFFFFFFFu || platform::file_seek(f, uint32_t(position)) != platform::IoStatus::ok)
        return false;
    while (*got < size) {
        size_t n = 0;
        if (platform::file_read(f, buffer + *got, size - *got, &n) != platform::IoStatus::ok)
            return false;
        if (n == 0) break;
        *got += n;
    }
    return true;
}

bool printable(char c) { return (unsigned char)c >= 0x21 && (unsigned char)c <= 0x7E; }

// Creates the comment file anew: a name that is in the way (even a link) is
// removed first, so nothing is ever written through it.
bool create_comment_file(const std::string& name, platform::File* out) {
    platform::IoStatus status = platform::file_create_new(name.c_str(), 0, out);
    if (status == platform::IoStatus::exists) {
        platform::file_delete(name.c_str());
        status = platform::file_create_new(name.c_str(), 0, out);
    }
    return status == platform::IoStatus::ok;
}

void write_text(const std::string& name, const std::string& text) {
    platform::File f;
    if (!create_comment_file(name, &f)) return;
    size_t written = 0;
    platform::file_write(f, text.data(), text.size(), &written);
    platform::file_close(&f);
}

bool same_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (upper(*a) != upper(*b)) return false;
    return *a == *b;
}

} // namespace

std::string read_zip_comment(const std::string& path) {
    std::string comment;
    platform::File f;
    if (platform::file_open_read(path.c_str(), &f) != platform::IoStatus::ok) return comment;
    uint8_t head[4];
    size_t got = 0;
    uint64_t size = 0;
    if (read_at(f, 0, head, 4, &got) && got == 4 && head[0] == 'P' && head[1] == 'K' &&
        head[2] == 3 && head[3] == 4 && platform::file_size(f, &size) == platform::IoStatus::ok) {
        // Positions p = size, size - 1, ... while p > 0, at most 65,600 of
        // them: the bytes from the lowest one to the end, read at once.
        uint64_t lowest = size > zip_search_positions ? size - zip_search_positions + 1 : 1;
        std::vector<uint8_t> tail(size_t(size - lowest + 1));
        size_t have = 0;
        if (size >= 1 && read_at(f, lowest, tail.data(), tail.size() - 1, &have)) {
            for (uint64_t p = size; p >= lowest && p > 0; --p) {
                size_t at = size_t(p - lowest);
                if (at + 4 > have) continue;
                if (tail[at] != 'P' || tail[at + 1] != 'K' || tail[at + 2] != 5 || tail[at + 3] != 6)
                    continue;
                uint8_t length_bytes[2];
                size_t n = 0;
                if (read_at(f, p + 20, length_bytes, 2, &n) && n == 2) {
                    size_t length = size_t(length_bytes[0] | (length_bytes[1] << 8));
                    std::vector<uint8_t> text(length);
                    if (read_at(f, p + 22, text.data(), length, &n))
                        comment.assign(reinterpret_cast<const char*>(text.data()), n);
                }
                break;
            }
        }
    }
    platform::file_close(&f);
    return comment;
}

std::string read_arj_comment(const std::string& path) {
    std::string comment;
    platform::File f;
    if (platform::file_open_read(path.c_str(), &f) != platform::IoStatus::ok) return comment;
    uint8_t head[5];
    size_t got = 0;
    if (read_at(f, 0, head, 5, &got) && got == 5 && head[0] == 0x60 && head[1] == 0xEA) {
        uint64_t position = 4 + uint64_t(head[4]);
        bool name_done = false;
        uint8_t buffer[4096];
        for (;;) {
            size_t n = 0;
            if (!read_at(f, position, buffer, sizeof buffer, &n) || n == 0) break;
            position += n;
            size_t i = 0;
            bool finished = false;
            for (; i < n; ++i) {
                if (!name_done) {
                    if (buffer[i] == 0) name_done = true;
                    continue;
                }
                if (buffer[i] == 0) {
                    finished = true;
                    break;
                }
                if (buffer[i] == '\n') comment += '\r';
                comment += char(buffer[i]);
            }
            if (finished) break;
        }
    }
    platform::file_close(&f);
    return comment;
}

void extract_comment(Run& run, const std::string& path, size_t type) {
    const std::string& name = run.config.comment_file_name;
    if (name.empty()) return;
    const char* type_name = run.config.types[type].name;
    if (same_ignoring_case(type_name, "ZOK")) {
        int saved = run.exit_code;
        run_program(run, "ZOK CW -C-", {path, name});
        run.exit_code = saved;
    }
    if (same_ignoring_case(type_name, "ARJ")) write_text(name, read_arj_comment(path));
    if (same_ignoring_case(type_name, "ZIP")) write_text(name, read_zip_comment(path));
    if (!platform::name_exists(name.c_str())) write_text(name, std::string());
}

void replace_size(std::string* line, uint32_t old_size, uint32_t new_size) {
    char o[16], n[16];
    std::snprintf(o, sizeof o, "%lu", (unsigned long)old_size);
    std::snprintf(n, sizeof n, "%lu", (unsigned long)new_size);
    size_t lo = std::strlen(o), ln = std::strlen(n);
    size_t at = line->find(o);
    if (at == std::string::npos) return;
    if (at > 0 && printable((*line)[at - 1])) return;
    if (at + lo < line->size() && printable((*line)[at + lo])) return;
    if (ln > lo) {
        size_t grow = ln - lo;
        if (at < grow + 1) return; // would take the line's first character
        for (size_t i = at - grow; i < at; ++i)
            if ((*line)[i] != ' ') return;
    }
    for (size_t i = 0; i < lo; ++i) (*line)[at + i] = ' ';
    size_t start = at + lo - ln;
    for (size_t i = 0; i < ln; ++i) (*line)[start + i] = n[i];
}

void update_file_list(Run& run, const std::string& entry, const std::string& old_path,
                      uint32_t old_size, uint32_t new_size) {
    size_t slash = old_path.rfind('/');
    std::string name = slash == std::string::npos ? old_path : old_path.substr(slash + 1);
    std::string directory = slash == std::string::npos ? std::string() : old_path.substr(0, slash + 1);
    size_t d = name.find('.');
    if (d == std::string::npos) return;
    const size_t n = name.size();
    std::string list = entry.find('/') != std::string::npos ? entry : directory + entry;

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
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && end - start < 127) {
            if (text[end++] == '\n') break;
        }
        std::string line = text.substr(start, end - start);
        for (size_t q = 0; q < line.size(); ++q) {
            if (line[q] != '.' || q < d) continue;
            size_t s = q - d;
            if (s + n > line.size()) continue;
            bool same = true;
            for (size_t i = 0; i < n && same; ++i) same = upper(line[s + i]) == upper(name[i]);
            if (!same) continue;
            if (s > 0 && printable(line[s - 1])) continue;

            char extension[8];
            std::snprintf(extension, sizeof extension, "%-3.3s", run.config.types[0].name);
            bool upper_case = q + 1 < line.size() && line[q + 1] >= 'A' && line[q + 1] <= 'Z';
            for (size_t i = 0; i < 3 && q + 1 + i < line.size(); ++i)
                line[q + 1 + i] = upper_case ? upper(extension[i]) : lower(extension[i]);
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
