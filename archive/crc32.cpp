// crc32.cpp - table-driven CRC-32 (reflected, polynomial 0xEDB88320), with a
// carry-less-multiply path for long data on processors that have one.
//
// crc32_table is the classic one-byte table the format defines; the cipher
// reads it as its key-mixing table, so its layout is fixed. The update itself
// is free to go faster, and gives bit for bit the result of the one-byte loop
// (crc32_test checks both against each other):
//
// - Everywhere: the data is sliced eight bytes at a time through seven more
//   tables derived from the first (entry [k][i] is the CRC register after
//   feeding byte i followed by k zero bytes), which removes the serial
//   dependence of one lookup on the previous one.
// - On x86 processors with PCLMULQDQ (checked once, with the tables built):
//   the data is folded 64 bytes at a time into four 128-bit remainders by
//   carry-less multiplication, which is several times faster again; where
//   the 256-bit form VPCLMULQDQ is there too, 128 bytes at a time into
//   eight. A CRC is
//   the remainder of a polynomial division, and a block followed by n more
//   bits contributes block * x^n mod P to it; folding replaces each half of
//   a remainder by its product with the matching power x^n mod P, which
//   keeps it congruent and 128 bits wide. The last remainder is itself 16
//   bytes of data whose CRC from 0 is the result, so the slicing loop ends
//   the work.
//
// The tables (8 KiB with the slices) and the processor check are made by
// one constructor function, before main, with the earliest priority a
// program may give (101): it runs before every ordinary initialiser of every
// translation unit, so even a CRC or a key setup made while another
// namespace-scope object is initialised sees the tables filled, and it runs
// once, before any thread can start. Any program that calls into this file
// links it and so runs it. The tables stay zero-initialised storage, which
// takes no bytes in a program's file; made as constants they would put
// their 8 KiB into the size-limited stubs. A guard that builds them on first
// use would put a test in front of every update and every read of
// crc32_table for the same result.
#include "archive/crc32.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define ZOK_CRC32_CLMUL 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace zok {

namespace {

constexpr uint32_t crc32_polynomial = 0xEDB88320; // IEEE 802.3, bit-reversed

// Bytes fed per pass of the sliced loop; one table per byte of a pass.
constexpr size_t slice_width = 8;

// byte_table is crc32_table; slice_tables[0] to [6] extend it.
uint32_t byte_table[256];
uint32_t slice_tables[slice_width - 1][256];

inline uint32_t table_entry(size_t slice, size_t index) {
    return slice == 0 ? byte_table[index] : slice_tables[slice - 1][index];
}

inline uint32_t update_bytewise(uint32_t v, const uint8_t* p, size_t size) {
    for (size_t i = 0; i < size; ++i) v = byte_table[(v ^ p[i]) & 0xFF] ^ (v >> 8);
    return v;
}

uint32_t update_sliced(uint32_t v, const uint8_t* p, size_t size) {
    for (; size >= slice_width; size -= slice_width, p += slice_width) {
        // The low four data bytes meet the register; the high four are still
        // ahead of it by four to seven bytes.
        uint32_t low = v ^ (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                            (uint32_t(p[3]) << 24));
        v = slice_tables[6][low & 0xFF] ^ slice_tables[5][(low >> 8) & 0xFF] ^
            slice_tables[4][(low >> 16) & 0xFF] ^ slice_tables[3][low >> 24] ^
            slice_tables[2][p[4]] ^ slice_tables[1][p[5]] ^ slice_tables[0][p[6]] ^
            byte_table[p[7]];
    }
    return update_bytewise(v, p, size);
}

#if ZOK_CRC32_CLMUL

// x^n mod P in the register's bit order (bit i holds the coefficient of
// x^(31 - i)): x^0 is the top bit, and each multiplication by x is one step
// of the bit-wise CRC.
constexpr uint32_t x_power_mod_p(unsigned n) {
    uint32_t r = 0x80000000u;
    for (unsigned i = 0; i < n; ++i) r = (r & 1) ? (r >> 1) ^ crc32_polynomial : r >> 1;
    return r;
}

// A 16-byte block loaded as it lies holds a polynomial of degree below 128,
// its first bit the coefficient of x^127: the low half carries x^127 to
// x^64, the high half x^63 to x^0. The carry-less product of two such
// halves comes out one degree short of that layout, i.e. multiplied by x,
// and a 32-bit constant in a half's low bits stands for itself times x^32;
// so multiplying a half by x^n mod P takes the constant x^(n - 33) mod P.
// To move a block forward by n bits, its low half (at x^64) needs x^(n + 64),
// its high half x^n.
constexpr uint64_t low_half_factor(unsigned n) { return x_power_mod_p(n + 64 - 33); }
constexpr uint64_t high_half_factor(unsigned n) { return x_power_mod_p(n - 33); }

// Eight blocks at a time (128 bytes) move 1,024 bits forward, four 512, a
// single block 128.
constexpr uint64_t by_128_low = low_half_factor(1024), by_128_high = high_half_factor(1024);
constexpr uint64_t by_64_low = low_half_factor(512), by_64_high = high_half_factor(512);
constexpr uint64_t by_16_low = low_half_factor(128), by_16_high = high_half_factor(128);

// What the processor offers: 128-bit carry-less multiplication, and the
// 256-bit form that folds two blocks per instruction.
enum class Clmul { none, narrow, wide };
Clmul clmul_kind = Clmul::none;

Clmul cpu_clmul() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return Clmul::none;
    if ((c & bit_PCLMUL) == 0 || (d & bit_SSE2) == 0) return Clmul::none;
    // The wide form needs AVX2 and the system's saving of the 256-bit
    // registers (XCR0 bits 1 and 2).
    if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return Clmul::narrow;
    unsigned xcr0_low, xcr0_high;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 6) != 6) return Clmul::narrow;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return Clmul::narrow;
    if ((b & bit_AVX2) == 0 || (c & bit_VPCLMULQDQ) == 0) return Clmul::narrow;
    return Clmul::wide;
}

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k, __m128i data) {
    __m128i low = _mm_clmulepi64_si128(x, k, 0x00);  // the low halves of both
    __m128i high = _mm_clmulepi64_si128(x, k, 0x11); // the high halves
    return _mm_xor_si128(_mm_xor_si128(low, high), data);
}

__attribute__((target("pclmul,sse2"))) inline __m128i load_block(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Folds the rest of the whole blocks from p + at into x and returns the
// register after them, setting *done to the bytes covered.
__attribute__((target("pclmul,sse2"))) uint32_t finish_clmul(__m128i x, const uint8_t* p,
                                                             size_t size, size_t at,
                                                             size_t* done) {
    const __m128i by_16 = _mm_set_epi64x(int64_t(by_16_high), int64_t(by_16_low));
    for (; at + 16 <= size; at += 16) x = fold(x, by_16, load_block(p + at));
    *done = at;
    alignas(16) uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    return update_sliced(0, rest, sizeof rest);
}

// Needs size >= 64. Returns the register after all whole 16-byte blocks and
// sets *done to the bytes they cover.
__attribute__((target("pclmul,sse2"))) uint32_t update_clmul(uint32_t v, const uint8_t* p,
                                                             size_t size, size_t* done) {
    const __m128i by_64 = _mm_set_epi64x(int64_t(by_64_high), int64_t(by_64_low));
    const __m128i by_16 = _mm_set_epi64x(int64_t(by_16_high), int64_t(by_16_low));
    // The register meets the first four data bytes.
    __m128i x0 = _mm_xor_si128(load_block(p), _mm_cvtsi32_si128(int(v)));
    __m128i x1 = load_block(p + 16);
    __m128i x2 = load_block(p + 32);
    __m128i x3 = load_block(p + 48);
    size_t at = 64;
    for (; at + 64 <= size; at += 64) {
        x0 = fold(x0, by_64, load_block(p + at));
        x1 = fold(x1, by_64, load_block(p + at + 16));
        x2 = fold(x2, by_64, load_block(p + at + 32));
        x3 = fold(x3, by_64, load_block(p + at + 48));
    }
    __m128i x = fold(x0, by_16, x1);
    x = fold(x, by_16, x2);
    x = fold(x, by_16, x3);
    return finish_clmul(x, p, size, at, done);
}

// The same with 256-bit registers, each two blocks side by side: eight
// blocks per round. Needs size >= 128.
__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m256i fold_wide(__m256i x, __m256i k,
                                                                          __m256i data) {
    __m256i low = _mm256_clmulepi64_epi128(x, k, 0x00);
    __m256i high = _mm256_clmulepi64_epi128(x, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(low, high), data);
}

__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m256i load_pair(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2,vpclmulqdq,pclmul"))) uint32_t update_clmul_wide(uint32_t v,
                                                                           const uint8_t* p,
                                                                           size_t size,
                                                                           size_t* done) {
    const __m256i by_128 = _mm256_set_epi64x(int64_t(by_128_high), int64_t(by_128_low),
                                             int64_t(by_128_high), int64_t(by_128_low));
    const __m128i by_16 = _mm_set_epi64x(int64_t(by_16_high), int64_t(by_16_low));
    __m256i x[4];
    for (int i = 0; i < 4; ++i) x[i] = load_pair(p + 32 * i);
    x[0] = _mm256_xor_si256(x[0], _mm256_zextsi128_si256(_mm_cvtsi32_si128(int(v))));
    size_t at = 128;
    for (; at + 128 <= size; at += 128)
        for (int i = 0; i < 4; ++i) x[i] = fold_wide(x[i], by_128, load_pair(p + at + 32 * i));
    // The eight blocks in stream order: low lane, then high lane of each.
    __m128i y = _mm256_castsi256_si128(x[0]);
    y = fold(y, by_16, _mm256_extracti128_si256(x[0], 1));
    for (int i = 1; i < 4; ++i) {
        y = fold(y, by_16, _mm256_castsi256_si128(x[i]));
        y = fold(y, by_16, _mm256_extracti128_si256(x[i], 1));
    }
    return finish_clmul(y, p, size, at, done);
}

#endif

// Runs before main (see the file comment).
__attribute__((constructor(101))) void build_tables() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ crc32_polynomial : c >> 1;
        byte_table[i] = c;
    }
    // Feeding one more zero byte to the register of table k gives table k+1.
    for (size_t slice = 1; slice < slice_width; ++slice)
        for (size_t i = 0; i < 256; ++i) {
            uint32_t prev = table_entry(slice - 1, i);
            slice_tables[slice - 1][i] = byte_table[prev & 0xFF] ^ (prev >> 8);
        }
#if ZOK_CRC32_CLMUL
    clmul_kind = cpu_clmul();
#endif
}

} // namespace

const uint32_t (&crc32_table)[256] = byte_table;

uint32_t crc32_update(uint32_t v, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
#if ZOK_CRC32_CLMUL
    if (clmul_kind != Clmul::none && size >= 64) {
        size_t done;
        if (clmul_kind == Clmul::wide && size >= 256) v = update_clmul_wide(v, p, size, &done);
        else v = update_clmul(v, p, size, &done);
        p += done;
        size -= done;
    }
#endif
    return update_sliced(v, p, size);
}

} // namespace zok
