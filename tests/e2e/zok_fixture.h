// zok_fixture.h - runs zok the way a user does and makes sample input for
// the tests of its options; the archives are checked by running the real
// stub on them (sfx_fixture.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "archive/cipher.h"
#include "archive/crc32.h"
#include "archive/format.h"
#include "archive/reader.h"
#include "archive/unpack.h"
#include "tests/e2e/sfx_fixture.h"
#include "tests/support/files.h"

namespace zok_test {

using testing_support::RunOptions;
using testing_support::RunResult;

// Runs zok with args as its words; options say where it runs, what it
// reads and its limits.
inline RunResult run_zok(const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> argv{ZOK_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_support::run_program(argv, options);
}

// Runs zok in cwd with input on its standard input.
inline RunResult run_zok(const std::vector<std::string>& args, const std::string& cwd,
                         const std::string& input = "") {
    RunOptions options;
    options.cwd = cwd;
    options.input = input;
    return run_zok(args, options);
}

// Sets the modification time of path; the test stops when it cannot.
inline void set_mtime(const std::string& path, int64_t seconds) {
    ASSERT_TRUE(testing_support::set_file_time(path, seconds)) << path;
}

inline std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = char(gen());
    return s;
}

// Text-like data that packs well.
inline std::string texty(size_t n, unsigned seed) {
    static const char* words[] = {"archive ", "volume ", "cipher ", "entry ", "\r\n",
                                  "block ",   "key ",    "the ",    "padding "};
    std::mt19937 gen(seed);
    std::string s;
    while (s.size() < n) s += words[gen() % 9];
    s.resize(n);
    return s;
}

// Every name below dir, relative to it, sorted.
inline std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.push_back(e.path().lexically_relative(dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The authenticity lines with the time of writing replaced by DATE, after
// checking its form.
inline std::string without_date(const std::string& text) {
    static const std::regex date("created at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n");
    return std::regex_replace(text, date, "created at DATE\r\n");
}

// The archive in image: where its marker is (0 for a plain archive, behind
// the stub for a self-extracting one) and its main header.
inline zok::MainHeader main_header_of(const std::string& image, size_t archive_at) {
    zok::MainHeader m;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(image.data());
    if (image.size() >= archive_at + 20) zok::read_main_header(p + archive_at + 7, 13, &m);
    return m;
}

struct StoredEntry {
    size_t block_start; // where the file header begins in the image
    zok::FileHeader header;
    std::string name;
    std::string data; // as stored: packed, enciphered, one volume's part
};

// The file headers of the archive at archive_at and the data behind them,
// as the programs' own walk finds them. *end, when given, is the walk's last
// status: end when every block was read.
inline std::vector<StoredEntry> entries_of(const std::string& image, size_t archive_at,
                                           zok::ReadStatus* end = nullptr) {
    std::vector<StoredEntry> entries;
    zok::ArchiveReader r;
    const zok::MemoryBytes bytes = {reinterpret_cast<const uint8_t*>(image.data()), image.size()};
    r.source = zok::memory_source(&bytes);
    if (zok::begin_volume(r, uint32_t(archive_at)) != zok::ReadStatus::ok) {
        if (end) *end = zok::ReadStatus::no_archive;
        return entries;
    }
    zok::ReadStatus status;
    while ((status = zok::next_entry(r)) == zok::ReadStatus::ok) {
        if (r.next_block_position > image.size()) {
            status = zok::ReadStatus::cut_short;
            break;
        }
        StoredEntry e;
        e.block_start = r.block_start;
        e.header = r.entry;
        e.name = r.name;
        e.data = image.substr(r.data_start, r.entry.packed_size);
        entries.push_back(e);
    }
    if (end) *end = status;
    return entries;
}

// Unpacks a whole packed stream held in memory.
inline std::string unpack_all(const std::string& packed, size_t size) {
    struct Source {
        const std::string* data;
        size_t at;
        std::string out;
    } source{&packed, 0, ""};
    zok::UnpackIo io = {
        [](void* c, uint8_t* d, size_t n) {
            Source* s = static_cast<Source*>(c);
            size_t k = std::min(n, s->data->size() - s->at);
            std::copy(s->data->begin() + long(s->at), s->data->begin() + long(s->at + k), d);
            s->at += k;
            return k;
        },
        [](void* c, const uint8_t* d, size_t n) {
            static_cast<Source*>(c)->out.append(reinterpret_cast<const char*>(d), n);
        },
        &source};
    std::unique_ptr<zok::Unpacker> u(new zok::Unpacker());
    std::vector<uint8_t> work(zok::unpack_window_size + zok::unpack_input_size);
    zok::unpack_file(u.get(), work.data(), zok::unpack_window_size,
                     work.data() + zok::unpack_window_size, false,
                     int32_t(size), io);
    return source.out;
}

struct FoundRecord {
    bool ok = false;          // block found, header and record checks pass
    uint8_t method = 0;
    uint32_t position = 0;
    zok::AuthenticityRecord record;
};

// Reads and deciphers the authenticity block the main header points to.
inline FoundRecord authenticity_of(const std::string& image, size_t archive_at) {
    FoundRecord f;
    zok::MainHeader m = main_header_of(image, archive_at);
    f.position = m.authenticity_position;
    if (!(m.head.block_flags & zok::main_has_authenticity) ||
        f.position + zok::authenticity_header_size > image.size())
        return f;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(image.data()) + f.position;
    zok::AuthenticityHeader h;
    zok::read_authenticity_header(p, zok::authenticity_header_size, &h);
    f.method = h.method;
    if (h.head.header_check != zok::authenticity_header_check(p) ||
        f.position + h.head.header_size != image.size())
        return f;
    std::string data = image.substr(f.position + zok::authenticity_header_size,
                                    h.head.header_size - zok::authenticity_header_size);
    zok::CipherState c{};
    zok::set_password_key(&c, zok::authenticity_key(), zok::authenticity_key_length);
    for (size_t at = 0; at + 16 <= data.size(); at += 16)
        zok::decrypt_block(&c, reinterpret_cast<uint8_t*>(&data[at]));
    std::string record = h.method == zok::method_stored
                             ? data
                             : unpack_all(data, zok::authenticity_record_size);
    if (record.size() != zok::authenticity_record_size) return f;
    zok::read_authenticity_record(reinterpret_cast<const uint8_t*>(record.data()), &f.record);
    f.ok = ~zok::crc32_update(0xFFFFFFFFu, record.data(), record.size()) == h.record_crc;
    return f;
}

} // namespace zok_test
