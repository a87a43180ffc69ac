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

// A run of many fields, as the symbols of a block: bits leave four bytes at
// a time into a buffer on the stack, with no vector check per byte, and the
// buffer goes to the writer's vector whenever it is nearly full and at the
// end (batch_end). The writer must not be used between batch_begin and
// batch_end.
struct BitBatch {
    static constexpr size_t capacity = 4096;
    uint8_t bytes[capacity];
    size_t used = 0;
    uint64_t acc = 0;
    int count = 0; // 0 to 31
};

inline void batch_begin(BitBatch* b, const BitWriter& w) {
    b->used = 0;
    b->acc = w.acc;
    b->count = w.count;
}

// Moves the buffered bytes to the writer's vector.
inline void batch_spill(BitBatch* b, BitWriter* w) {
    w->out->insert(w->out->end(), b->bytes, b->bytes + b->used);
    b->used = 0;
}

// Appends the low n bits of value (n from 0 to 32). The caller spills
// (batch_room) before the buffer can fill.
inline void batch_put(BitBatch* b, uint32_t value, int n) {
    b->acc = (b->acc << n) | (value & ((uint64_t(1) << n) - 1));
    b->count += n;
    if (b->count >= 32) {
        b->count -= 32;
        const uint32_t v = uint32_t(b->acc >> b->count);
        uint8_t* o = b->bytes + b->used;
        o[0] = uint8_t(v >> 24);
        o[1] = uint8_t(v >> 16);
        o[2] = uint8_t(v >> 8);
        o[3] = uint8_t(v);
        b->used += 4;
    }
}

// Makes room for at least bits more bits.
inline void batch_room(BitBatch* b, BitWriter* w, int bits) {
    if (b->used + size_t(bits / 8 + 8) > BitBatch::capacity) batch_spill(b, w);
}

// Hands the bits back to the writer: whole bytes to its vector, the rest
// (0 to 7 bits) pending in it.
inline void batch_end(BitBatch* b, BitWriter* w) {
    while (b->count >= 8) {
        b->count -= 8;
        b->bytes[b->used++] = uint8_t(b->acc >> b->count);
    }
    batch_spill(b, w);
    w->acc = b->acc;
    w->count = b->count;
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
