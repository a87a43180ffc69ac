// output_bound.h - how much an input can make a reader write.
//
// A header may claim up to 2 GiB of unpacked data, and a few bytes of
// packed stream can produce all of it. The targets that run a program's
// real extraction loop into files cannot cap the output from outside, so
// they pass over an input whose headers claim more than a bound in all:
// every position that holds a file header whose check passes (in either
// way the readers check it) counts, so whatever a reader walks to is
// counted. Long claims stay fuzzed by fuzz_blocks, which reads with a
// budget of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "archive/dos_name.h"
#include "archive/format.h"

namespace fuzz_support {

// Unpacked bytes that the archive targets write at most per input.
constexpr uint64_t output_bound = 4u << 20;

// A file header found in the input whose check passes.
struct PassingHeader {
    size_t at;
    std::string name;  // as kept
    std::string path;  // as a path of this platform, in normal form; empty: none
    uint32_t unpacked_size;
    uint32_t data_crc;
};

// A relative path as the file system resolves it: empty and "."
// components dropped ("a//./b" is "a/b").
inline std::string normal_path(const std::string& path) {
    std::string out;
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
        at = end + 1;
    }
    return out;
}

// Every position of data that holds a file header whose check passes, in
// either way the readers check it, its name cut where data ends as a
// reader's is at the end of its volume: a superset of what any reader's
// walk of that volume finds. Found headers are added to *found.
inline void add_passing_headers(const uint8_t* data, size_t size, std::vector<PassingHeader>* found) {
    constexpr size_t type_at = 2, name_length_at = 26;
    for (size_t i = 0; i + zok::file_header_size <= size; ++i) {
        const void* next = std::memchr(data + i + type_at, zok::block_file, size - i - type_at);
        if (next == nullptr) break;
        i = size_t(static_cast<const uint8_t*>(next) - data) - type_at;
        if (i + zok::file_header_size > size) break;
        const uint8_t* p = data + i;
        const uint16_t name_length = zok::get_le16(p + name_length_at);
        size_t kept = name_length < zok::file_name_kept ? name_length : zok::file_name_kept;
        if (kept > size - i - zok::file_header_size) kept = size - i - zok::file_header_size;
        const uint8_t* name = p + zok::file_header_size;
        const uint16_t check = zok::get_le16(p);
        bool passes = zok::file_header_check(p, name, kept) == check;
        if (!passes && name_length != kept) {
            uint8_t fixed[zok::file_header_size];
            std::memcpy(fixed, p, sizeof fixed);
            zok::put_le16(fixed + name_length_at, uint16_t(kept));
            passes = zok::file_header_check(fixed, name, kept) == check;
        }
        if (!passes) continue;
        PassingHeader h{i, std::string(reinterpret_cast<const char*>(name), kept), std::string(),
                        zok::get_le32(p + 11), zok::get_le32(p + 16)};
        h.name = h.name.c_str();  // a reader's name ends at a zero byte
        char converted[zok::file_name_kept * 3 + 1];
        if (zok::dos_name_to_path(h.name.c_str(), converted, sizeof converted))
            h.path = normal_path(converted);
        found->push_back(h);
    }
}

// The passing headers of every volume.
inline std::vector<PassingHeader> passing_headers(const std::vector<zok::MemoryBytes>& volumes) {
    std::vector<PassingHeader> found;
    for (const zok::MemoryBytes& v : volumes) add_passing_headers(v.data, v.size, &found);
    return found;
}

// True when those headers claim at most limit unpacked bytes in all.
inline bool claims_at_most(const std::vector<PassingHeader>& headers, uint64_t limit) {
    uint64_t total = 0;
    for (const PassingHeader& h : headers) total += h.unpacked_size;
    return total <= limit;
}

} // namespace fuzz_support
