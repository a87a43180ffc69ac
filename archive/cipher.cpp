// cipher.cpp - the archive cipher: block rounds, key mixing and key setup.
//
// Both directions share one round loop; deciphering runs the same rounds in
// the opposite order, which undoes them because each round only exclusive-ors
// a function of the other half into one half and then swaps the halves.
// Words are read and written byte by byte in little-endian order, so the
// code does not depend on the host's byte order or alignment. Key setup is a
// once-per-entry cost (at most 256 passes over the password), so it is kept
// plain rather than fast.
#include "archive/cipher.h"

#include "archive/crc32.h"
#include "archive/format.h"

#ifndef ZOK_AUTHENTICITY_KEY_BYTES
#error "ZOK_AUTHENTICITY_KEY_BYTES must be set by the build (CMake cache variable ZOK_AUTHENTICITY_KEY)"
#endif

namespace zok {

// The fractional digits of pi, as nothing-up-my-sleeve starting words.
const uint32_t initial_key_words[cipher_key_word_count] = {0x243F6A88, 0x85A308D3, 0x13198A2E,
                                                           0x03707344};

// Made by shuffling the identity: x = 0x9E3779B9; for i from 255 down to 1,
// x = x * 1664525 + 1013904223 (mod 2^32), j = (x >> 8) mod (i + 1), swap
// t[i] and t[j]. cipher_test recomputes it.
const uint8_t initial_substitution_table[256] = {
    80,  211, 77,  163, 171, 31,  168, 252, 160, 228, 37,  169, 23,  184, 22,  210,
    123, 83,  199, 26,  224, 32,  245, 18,  250, 110, 190, 46,  98,  247, 130, 144,
    156, 114, 52,  93,  202, 220, 2,   219, 140, 209, 146, 35,  14,  53,  94,  71,
    137, 178, 157, 149, 0,   173, 186, 47,  19,  242, 133, 79,  231, 145, 136, 63,
    132, 183, 129, 3,   251, 249, 203, 36,  217, 195, 141, 221, 6,   7,   235, 81,
    76,  150, 44,  11,  8,   180, 193, 5,   62,  205, 179, 241, 107, 67,  87,  248,
    48,  65,  185, 86,  240, 222, 113, 73,  33,  88,  104, 70,  189, 162, 28,  39,
    27,  125, 34,  38,  232, 225, 117, 82,  95,  115, 92,  119, 192, 54,  68,  216,
    72,  253, 172, 218, 138, 153, 56,  246, 124, 198, 234, 17,  1,   12,  13,  112,
    30,  106, 174, 29,  9,   66,  105, 55,  116, 128, 206, 75,  159, 102, 244, 227,
    142, 100, 143, 57,  230, 208, 126, 108, 182, 103, 139, 96,  51,  255, 49,  187,
    194, 109, 15,  201, 158, 127, 45,  165, 90,  154, 200, 42,  99,  148, 74,  101,
    134, 212, 167, 152, 238, 177, 10,  161, 118, 69,  21,  60,  78,  135, 181, 226,
    41,  97,  170, 24,  40,  191, 236, 58,  50,  196, 204, 121, 91,  237, 20,  214,
    120, 4,   233, 188, 85,  175, 197, 223, 155, 243, 147, 207, 25,  229, 122, 61,
    164, 64,  84,  131, 213, 43,  151, 111, 254, 239, 176, 89,  166, 59,  16,  215,
};

namespace {

inline uint32_t rol(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// Each byte of x replaced through the substitution table, in its place.
inline uint32_t substitute(const uint8_t* table, uint32_t x) {
    return uint32_t(table[x & 0xFF]) | (uint32_t(table[(x >> 8) & 0xFF]) << 8) |
           (uint32_t(table[(x >> 16) & 0xFF]) << 16) | (uint32_t(table[x >> 24]) << 24);
}

// The whitening, the 32 rounds (forward or backward) and the swapped write
// back; the key words are only read here.
void run_rounds(const CipherState* c, uint8_t* block, bool backward) {
    const uint32_t* k = c->key_words;
    uint32_t a = get_le32(block) ^ k[0];
    uint32_t b = get_le32(block + 4) ^ k[1];
    uint32_t cc = get_le32(block + 8) ^ k[2];
    uint32_t d = get_le32(block + 12) ^ k[3];
    for (size_t n = 0; n < cipher_rounds; ++n) {
        size_t i = backward ? cipher_rounds - 1 - n : n;
        uint32_t key = k[i % cipher_key_word_count];
        uint32_t ta = a ^ substitute(c->substitution_table, (cc + rol(d, 11)) ^ key);
        uint32_t tb = b ^ substitute(c->substitution_table, (d ^ rol(cc, 17)) + key);
        a = cc;
        b = d;
        cc = ta;
        d = tb;
    }
    put_le32(block, cc ^ k[0]);
    put_le32(block + 4, d ^ k[1]);
    put_le32(block + 8, a ^ k[2]);
    put_le32(block + 12, b ^ k[3]);
}

} // namespace

void update_keys(CipherState* c, const uint8_t* cipher_text) {
    for (size_t group = 0; group < cipher_block_size; group += cipher_key_word_count)
        for (size_t j = 0; j < cipher_key_word_count; ++j)
            c->key_words[j] ^= crc32_table[cipher_text[group + j]];
}

void encrypt_block(CipherState* c, uint8_t* block) {
    run_rounds(c, block, false);
    update_keys(c, block);
}

void decrypt_block(CipherState* c, uint8_t* block) {
    uint8_t cipher_text[cipher_block_size];
    for (size_t i = 0; i < cipher_block_size; ++i) cipher_text[i] = block[i];
    run_rounds(c, block, true);
    update_keys(c, cipher_text);
}

void set_password_key(CipherState* c, const char* password, size_t length) {
    for (size_t j = 0; j < cipher_key_word_count; ++j) c->key_words[j] = initial_key_words[j];

    // The zero fill pairs the last byte of an odd-length password with a
    // zero and pads the last enciphered block.
    uint8_t buffer[max_password_length + 1] = {};
    size_t len = 0;
    while (len < length && len < max_password_length && password[len] != 0) {
        buffer[len] = uint8_t(password[len]);
        ++len;
    }

    for (size_t i = 0; i < 256; ++i) c->substitution_table[i] = initial_substitution_table[i];
    // Each pair of password bytes picks a run of swaps, once for every J.
    // The run ends when x1 has walked up to x2, so it is at most 255 swaps.
    uint8_t* t = c->substitution_table;
    for (unsigned jj = 0; jj < 256; ++jj)
        for (size_t i = 0; i < len; i += 2) {
            unsigned x1 = crc32_table[(buffer[i] - jj) & 0xFF] & 0xFF;
            unsigned x2 = crc32_table[(buffer[i + 1] + jj) & 0xFF] & 0xFF;
            for (unsigned k = 1; x1 != x2; x1 = (x1 + 1) & 0xFF, ++k) {
                unsigned other = (x1 + i + k) & 0xFF;
                uint8_t held = t[x1];
                t[x1] = t[other];
                t[other] = held;
            }
        }

    // Only the key updates of these blocks are wanted; the cipher text goes.
    for (size_t i = 0; i < len; i += cipher_block_size) encrypt_block(c, buffer + i);

    // Leave no copy of the password on the stack.
    volatile uint8_t* wipe = buffer;
    for (size_t i = 0; i < sizeof buffer; ++i) wipe[i] = 0;
}

namespace {
// The build hands over the character codes of the configured key.
constexpr char authenticity_key_text[] = {ZOK_AUTHENTICITY_KEY_BYTES, 0};
static_assert(sizeof authenticity_key_text == authenticity_key_length + 1,
              "the authenticity key has four characters");
} // namespace

const char* authenticity_key() { return authenticity_key_text; }

} // namespace zok
