// bit_writer.h - builds packed streams bit by bit for the decompressor tests,
// so that they do not depend on any encoder of ours.
//
// Bits go out most significant first. Codes are the canonical ones for a set
// of code lengths: shorter codes first, within a length by symbol number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zok_test {

struct BitWriter {
    std::vector<uint8_t> bytes;
    unsigned used = 8; // bits used in the last byte

    void put(uint32_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> used);
            ++used;
        }
    }
    size_t bit_count() const { return bytes.size() * 8 - (8 - used) % 8; }
};

// Canonical code of every symbol for the given lengths (0 = no code).
inline std::vector<uint32_t> canonical_codes(const std::vector<uint8_t>& lengths) {
    unsigned count[16] = {};
    for (uint8_t l : lengths) ++count[l];
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (unsigned k = 1; k < 16; ++k) {
        code = (code + count[k - 1]) << 1;
        next[k] = code;
    }
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    return codes;
}

struct Alphabet {
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> codes;
    explicit Alphabet(std::vector<uint8_t> l) : lengths(std::move(l)), codes(canonical_codes(lengths)) {}
    void put(BitWriter& w, unsigned symbol) const { w.put(codes.at(symbol), lengths.at(symbol)); }
};

} // namespace zok_test
