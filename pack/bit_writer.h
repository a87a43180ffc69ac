// bit_writer.h - the output side of the packed stream: bits, most significant first.
//
// The decoder reads each byte from its top bit down, so fields and Huffman
// codes go out most significant bit first. Bits gather in a 64-bit register
// and leave a byte at a time into a vector the caller owns.
#pragma once

#include <cstdint>
#include <vector>

namespace zok::pack {

struct BitWriter {
    std::vector<uint8_t>* out = nullptr;
    uint64_t acc = 0; // the low `count` bits are pending, oldest on top
    int count = 0;
};

// Appends the low n bits of value (n from 0 to 32).
inline void put_bits(BitWriter* w, uint32_t value, int n) {
    w->acc = (w->acc << n) | (value & ((uint64_t(1) << n) - 1));
    w->count += n;
    while (w->count >= 8) {
        w->count -= 8;
        w->out->push_back(uint8_t(w->acc >> w->count));
    }
}

// Bits written so far, counting the pending ones.
inline uint64_t bits_written(const BitWriter& w) { return uint64_t(w.out->size()) * 8 + w.count; }

// Pads the last byte with zero bits.
inline void flush_bits(BitWriter* w) {
    if (w->count > 0) {
        w->out->push_back(uint8_t(w->acc << (8 - w->count)));
        w->count = 0;
    }
    w->acc = 0;
}

} // namespace zok::pack
