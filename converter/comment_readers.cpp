// comment_readers.cpp - the comments of ZIP and ARJ archives.
//
// The converter reads only as much of these formats as it takes to find the
// comment: the first bytes to recognise the format, then the ZIP end record
// searched backwards from the end, or the ARJ main header's two
// zero-terminated texts. Headers are not checked; a broken archive just
// gives a shorter or empty comment. Every read is bounded by what the file
// holds, and the ZIP search by the longest comment the format allows.
#include "converter/comment_readers.h"

#include <cstdint>
#include <vector>

#include "platform/file.h"

namespace zokconv {

namespace {

// How far back from the end the ZIP end record is looked for: the longest
// comment (65,535 bytes) behind the record's 22 fixed bytes, with room.
constexpr uint32_t zip_search_positions = 65600;

// Reads up to size bytes at position; *got says how many came.
bool read_at(platform::File f, uint64_t position, uint8_t* buffer, size_t size, size_t* got) {
    *got = 0;
    if (position > 0xFFFFFFFFu || platform::file_seek(f, uint32_t(position)) != platform::IoStatus::ok)
        return false;
    return platform::file_read_full(f, buffer, size, got) == platform::IoStatus::ok;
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

} // namespace zokconv
