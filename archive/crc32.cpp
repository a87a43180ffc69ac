// crc32.cpp - table-driven CRC-32 (reflected, polynomial 0xEDB88320).
//
// crc32_table is the classic one-byte table the format defines; the cipher
// reads it as its key-mixing table, so its layout is fixed. The update itself
// is free to go faster: it slices the data eight bytes at a time through
// seven more tables derived from the first (entry [k][i] is the CRC register
// after feeding byte i followed by k zero bytes), which removes the serial
// dependence of one lookup on the previous one. The result is bit for bit
// that of the one-byte loop; crc32_test checks both against each other.
#include "archive/crc32.h"

namespace zok {

namespace {

constexpr uint32_t crc32_polynomial = 0xEDB88320; // IEEE 802.3, bit-reversed

// Bytes fed per pass of the sliced loop; one table per byte of a pass.
constexpr size_t slice_width = 8;

// slice_tables[0] is crc32_table itself; [1] to [7] extend it.
uint32_t slice_tables[slice_width - 1][256];

inline uint32_t table_entry(size_t slice, size_t index) {
    return slice == 0 ? crc32_table[index] : slice_tables[slice - 1][index];
}

inline uint32_t update_bytewise(uint32_t v, const uint8_t* p, size_t size) {
    for (size_t i = 0; i < size; ++i) v = crc32_table[(v ^ p[i]) & 0xFF] ^ (v >> 8);
    return v;
}

} // namespace

uint32_t crc32_table[256];

void build_crc32_table() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ crc32_polynomial : c >> 1;
        crc32_table[i] = c;
    }
    // Feeding one more zero byte to the register of table k gives table k+1.
    for (size_t slice = 1; slice < slice_width; ++slice)
        for (size_t i = 0; i < 256; ++i) {
            uint32_t prev = table_entry(slice - 1, i);
            slice_tables[slice - 1][i] = crc32_table[prev & 0xFF] ^ (prev >> 8);
        }
}

uint32_t crc32_update(uint32_t v, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (; size >= slice_width; size -= slice_width, p += slice_width) {
        // The low four data bytes meet the register; the high four are still
        // ahead of it by four to seven bytes.
        uint32_t low = v ^ (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                            (uint32_t(p[3]) << 24));
        v = slice_tables[6][low & 0xFF] ^ slice_tables[5][(low >> 8) & 0xFF] ^
            slice_tables[4][(low >> 16) & 0xFF] ^ slice_tables[3][low >> 24] ^
            slice_tables[2][p[4]] ^ slice_tables[1][p[5]] ^ slice_tables[0][p[6]] ^
            crc32_table[p[7]];
    }
    return update_bytewise(v, p, size);
}

} // namespace zok
