// input_volumes.h - an input that holds a volume set: cut at its markers,
// the first volume kept in memory, the later ones as the files a program
// opens by name.
//
// The first volume (with whatever stands in front of its marker, a stub
// say) is read from memory; every further marker in the input begins the
// next volume, which is written into a folder under the name
// next_volume_name gives after the volume before it, where the programs
// look for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "archive/format.h"
#include "fuzz/scratch.h"

namespace fuzz_support {

constexpr size_t max_input_volumes = 8;

// The parts of data: the first up to the second marker, then one per marker.
inline std::vector<zok::MemoryBytes> cut_at_markers(const uint8_t* data, size_t size) {
    std::vector<size_t> starts{0};
    bool first_seen = false;
    for (size_t i = 0; i + zok::marker_size <= size && starts.size() < max_input_volumes; ++i) {
        if (!zok::is_marker(data + i)) continue;
        if (first_seen) starts.push_back(i);
        first_seen = true;
    }
    starts.push_back(size);
    std::vector<zok::MemoryBytes> parts;
    for (size_t k = 0; k + 1 < starts.size(); ++k)
        parts.push_back({data + starts[k], starts[k + 1] - starts[k]});
    return parts;
}

// Writes parts 1, 2, ... as the volumes after first_path (which names the
// first volume; it is not written). Returns the names written.
inline std::vector<std::string> write_later_volumes(const std::vector<zok::MemoryBytes>& parts,
                                                    const std::string& first_path) {
    std::vector<std::string> names;
    std::vector<char> name(first_path.begin(), first_path.end());
    name.resize(first_path.size() + 16, '\0');
    for (size_t k = 1; k < parts.size(); ++k) {
        if (!zok::next_volume_name(name.data(), name.size())) break;
        write_whole_file(name.data(), parts[k].data, parts[k].size);
        names.push_back(name.data());
    }
    return names;
}

} // namespace fuzz_support
