// bit_writer.h - the output side of the packed stream: bits, most significant first.
//
// The decoder reads each byte from its top bit down, so fields and Huffman
// codes go out most significant bit first. Bits gather in a 64-bit register
// and leave a byte at a time into a vector the caller owns.
#pragma once

#include <cstddef>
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

// Appends the first n bits of bytes (most significant bit first). Whole
// bytes go across as they are, or, behind pending bits, each output byte
// made of the pending bits and the top of the next input byte.
inline void append_bits(BitWriter* w, const uint8_t* bytes, uint64_t n) {
    const size_t whole = size_t(n / 8);
    if (w->count == 0) {
        w->out->insert(w->out->end(), bytes, bytes + whole);
    } else if (whole > 0) {
        const int c = w->count; // 1 to 7 pending bits
        uint32_t pending = uint32_t(w->acc) & ((1u << c) - 1);
        const size_t at = w->out->size();
        w->out->resize(at + whole);
        uint8_t* o = w->out->data() + at;
        for (size_t i = 0; i < whole; ++i) {
            o[i] = uint8_t((pending << (8 - c)) | (bytes[i] >> c));
            pending = bytes[i] & ((1u << c) - 1);
        }
        w->acc = pending;
    }
    if (n % 8) put_bits(w, uint32_t(bytes[whole] >> (8 - n % 8)), int(n % 8));
}

// Pads the last byte with zero bits.
inline void flush_bits(BitWriter* w) {
    if (w->count > 0) {
        w->out->push_back(uint8_t(w->acc << (8 - w->count)));
        w->count = 0;
    }
    w->acc = 0;
}

} // namespace zok::pack
