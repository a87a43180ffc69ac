// output_bound.h - how much an input can make a reader write, and what it
// may leave behind.
//
// A header may claim up to 2 GiB of unpacked data, and a few bytes of
// packed stream can produce all of it. The targets that run a program's
// real extraction loop into files cannot cap the output from outside, so
// they pass over an input whose headers claim more than a bound in all:
// every position that holds a file header whose check passes (in either
// way the readers check it) counts, so whatever a reader walks to is
// counted. Long claims stay fuzzed by fuzz_blocks, which reads with a
// budget of its own. The same headers tell which names and file CRCs an
// extraction may leave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "archive/crc32.h"
#include "archive/dos_name.h"
#include "archive/format.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/scratch.h"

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

// What an extraction may leave by those headers: the names (each path as
// a file and as a folder, with the folders on its way; folders end in '/')
// and the data CRCs of the files.
struct AllowedOutputs {
    std::set<std::string> names;
    std::set<uint32_t> crcs;
};

inline AllowedOutputs allowed_outputs(const std::vector<PassingHeader>& headers) {
    AllowedOutputs allowed;
    for (const PassingHeader& h : headers) {
        allowed.crcs.insert(h.data_crc);
        if (h.path.empty()) continue;
        for (size_t slash = h.path.find('/'); slash != std::string::npos; slash = h.path.find('/', slash + 1))
            allowed.names.insert(h.path.substr(0, slash) + "/");
        allowed.names.insert(h.path);
        allowed.names.insert(h.path + "/");
    }
    return allowed;
}

// The CRC of the file at path, as a header holds it; false when it cannot
// be read.
inline bool file_crc(const std::string& path, uint32_t* crc) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, &bytes)) return false;
    *crc = ~zok::crc32_update(0xFFFFFFFFu, bytes.data(), bytes.size());
    return true;
}

// Everything below folder (names relative to it) is allowed, and every
// file that can be read has an allowed CRC: a program deletes what fails
// its check.
inline void require_only_allowed(const std::string& folder, const AllowedOutputs& allowed) {
    std::vector<std::string> made;
    list_tree(folder, &made);
    for (const std::string& name : made) {
        require(allowed.names.count(name) == 1);
        uint32_t crc = 0;
        if (name.back() == '/' || !file_crc(folder + "/" + name, &crc)) continue;
        require(allowed.crcs.count(crc) == 1);
    }
}

} // namespace fuzz_support
