// cipher_test.cpp - the archive cipher against a model of its own.
//
// The model below is written separately from archive/cipher.cpp and in a
// different shape (the four words kept in an array that is rotated by index,
// the rounds and the key setup spelled out step by step), so a mistake has to
// be made twice, in two different ways, to go unnoticed. A fixed vector pins
// the format itself, so the two cannot drift together.
#include "archive/cipher.h"
#include "archive/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- the model --------------------------------------------------------------

struct Model {
    uint32_t key[4];
    uint8_t sbox[256];
};

uint32_t load_word(const uint8_t* p) {
    uint32_t w = 0;
    for (int i = 3; i >= 0; --i) w = (w << 8) | p[i];
    return w;
}

void store_word(uint8_t* p, uint32_t w) {
    for (int i = 0; i < 4; ++i, w >>= 8) p[i] = uint8_t(w);
}

uint32_t rotate_left(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

uint32_t model_substitute(const Model& m, uint32_t x) {
    uint8_t b[4];
    store_word(b, x);
    for (uint8_t& v : b) v = m.sbox[v];
    return load_word(b);
}

void model_mix(Model& m, const uint8_t* text) {
    for (int byte = 0; byte < 16; ++byte) m.key[byte % 4] ^= zok::crc32_table[text[byte]];
}

// v[0..3] are A, B, C, D; a round writes the new C and D over the old A and
// B and then turns the array by two places.
void model_crypt(Model& m, uint8_t* block, bool encrypt) {
    uint32_t v[4];
    for (int w = 0; w < 4; ++w) v[w] = load_word(block + 4 * w) ^ m.key[w];
    for (int r = 0; r < 32; ++r) {
        int i = encrypt ? r : 31 - r;
        uint32_t k = m.key[i & 3];
        uint32_t c = v[2], d = v[3];
        v[2] = v[0] ^ model_substitute(m, (c + rotate_left(d, 11)) ^ k);
        v[3] = v[1] ^ model_substitute(m, (d ^ rotate_left(c, 17)) + k);
        v[0] = c;
        v[1] = d;
    }
    uint8_t before[16];
    std::memcpy(before, block, 16);
    store_word(block, v[2] ^ m.key[0]);
    store_word(block + 4, v[3] ^ m.key[1]);
    store_word(block + 8, v[0] ^ m.key[2]);
    store_word(block + 12, v[1] ^ m.key[3]);
    model_mix(m, encrypt ? block : before);
}

void model_set_password(Model& m, const std::string& password) {
    static const uint32_t start[4] = {0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344};
    std::memcpy(m.key, start, sizeof start);
    std::vector<uint8_t> buf(256, 0);
    std::memcpy(buf.data(), password.data(), password.size());
    const int L = int(password.size());
    std::memcpy(m.sbox, zok::initial_substitution_table, 256);
    for (int J = 0; J < 256; ++J) {
        for (int I = 0; I < L; I += 2) {
            int x1 = int(zok::crc32_table[(buf[I] - J + 256) % 256] % 256);
            int x2 = int(zok::crc32_table[(buf[I + 1] + J) % 256] % 256);
            int k = 1;
            while (x1 != x2) {
                std::swap(m.sbox[x1], m.sbox[(x1 + I + k) % 256]);
                x1 = (x1 + 1) % 256;
                k += 1;
            }
        }
    }
    for (int I = 0; I < L; I += 16) model_crypt(m, &buf[I], true);
}

// ---- helpers ----------------------------------------------------------------

struct CipherTest : ::testing::Test {};

zok::CipherState keyed(const std::string& password) {
    zok::CipherState c{};
    zok::set_password_key(&c, password.data(), password.size());
    return c;
}

void expect_same_key(const zok::CipherState& c, const Model& m) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(c.key_words[j], m.key[j]) << "key word " << j;
    EXPECT_EQ(0, std::memcmp(c.substitution_table, m.sbox, 256));
}

std::string random_password(std::mt19937& rng, size_t length) {
    std::string p;
    for (size_t i = 0; i < length; ++i) p += char(1 + rng() % 255); // no zero byte
    return p;
}

std::vector<uint8_t> random_bytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(rng());
    return v;
}

bool same_state(const zok::CipherState& a, const zok::CipherState& b) {
    return std::memcmp(a.key_words, b.key_words, sizeof a.key_words) == 0 &&
           std::memcmp(a.substitution_table, b.substitution_table, 256) == 0 &&
           a.decryption_on == b.decryption_on;
}

// ---- tests ------------------------------------------------------------------

TEST_F(CipherTest, test_substitution_table_equals_its_generator) {
    uint8_t t[256];
    for (int i = 0; i < 256; ++i) t[i] = uint8_t(i);
    uint32_t x = 0x9E3779B9u;
    for (uint32_t i = 255; i >= 1; --i) {
        x = x * 1664525u + 1013904223u;
        std::swap(t[i], t[(x >> 8) % (i + 1)]);
    }
    EXPECT_EQ(0, std::memcmp(t, zok::initial_substitution_table, 256));
    const uint8_t first[8] = {80, 211, 77, 163, 171, 31, 168, 252};
    EXPECT_EQ(0, std::memcmp(first, zok::initial_substitution_table, 8));
}

TEST_F(CipherTest, test_empty_password_leaves_the_initial_key) {
    for (size_t length : {size_t(0), size_t(5)}) { // "" and a string that starts with zero
        zok::CipherState c{};
        zok::set_password_key(&c, "\0abcd", length);
        const uint32_t expected[4] = {0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344};
        EXPECT_EQ(0, std::memcmp(c.key_words, expected, sizeof expected));
        EXPECT_EQ(0, std::memcmp(c.substitution_table, zok::initial_substitution_table, 256));
    }
}

// Produced by the model above for the password "ZOK!" and the block 00 01 .. 0F;
// it fixes the cipher of the format, whatever both implementations do.
TEST_F(CipherTest, test_known_answer_vector) {
    zok::CipherState c = keyed("ZOK!");
    const uint32_t key_after_setup[4] = {0xB9ED1D27, 0x1BC79D70, 0x73A904FB, 0xCCCAE6DD};
    EXPECT_EQ(0, std::memcmp(c.key_words, key_after_setup, sizeof key_after_setup));
    uint8_t block[16];
    for (int i = 0; i < 16; ++i) block[i] = uint8_t(i);
    zok::encrypt_block(&c, block);
    const uint8_t cipher_text[16] = {0xD2, 0x10, 0x83, 0x63, 0xE0, 0xDF, 0xF3, 0x23,
                                     0x5E, 0xB4, 0x24, 0x10, 0x5A, 0x47, 0x78, 0x08};
    EXPECT_EQ(0, std::memcmp(block, cipher_text, 16));
    const uint32_t key_after_block[4] = {0x765788BE, 0x34A8E1F7, 0x41716818, 0xA97A3F1B};
    EXPECT_EQ(0, std::memcmp(c.key_words, key_after_block, sizeof key_after_block));
}

// Every password length that matters to key setup (odd lengths pair the last
// byte with the zero fill, 16 and 17 bytes encipher one and two blocks, 255 is
// the most that counts), then a run of blocks in both directions.
TEST_F(CipherTest, test_matches_model_for_random_passwords_and_blocks) {
    std::mt19937 rng(20240613);
    const size_t lengths[] = {1, 2, 3, 15, 16, 17, 31, 32, 33, 128, 200, 254, 255};
    for (size_t length : lengths) {
        for (int trial = 0; trial < 4; ++trial) {
            SCOPED_TRACE("length " + std::to_string(length));
            std::string password = random_password(rng, length);
            zok::CipherState c = keyed(password);
            Model m;
            model_set_password(m, password);
            expect_same_key(c, m);

            zok::CipherState d = c;
            Model md = m;
            for (int block = 0; block < 6; ++block) {
                std::vector<uint8_t> data = random_bytes(rng, 16);
                std::vector<uint8_t> mine = data, theirs = data;
                zok::encrypt_block(&c, mine.data());
                model_crypt(m, theirs.data(), true);
                EXPECT_EQ(mine, theirs) << "encrypt, block " << block;
                mine = data;
                theirs = data;
                zok::decrypt_block(&d, mine.data());
                model_crypt(md, theirs.data(), false);
                EXPECT_EQ(mine, theirs) << "decrypt, block " << block;
            }
            expect_same_key(d, md);
            expect_same_key(c, m);
        }
    }
}

// The password ends at its first zero byte, and bytes beyond the 255th do
// not count: both views of a zero-terminated password of at most 255 bytes.
TEST_F(CipherTest, test_password_ends_at_zero_and_at_255_bytes) {
    std::mt19937 rng(7);
    std::string p255 = random_password(rng, 255);
    std::string p300 = p255 + random_password(rng, 45);
    EXPECT_TRUE(same_state(keyed(p255), keyed(p300)));
    std::string with_zero = std::string("secret") + '\0' + "ignored";
    EXPECT_TRUE(same_state(keyed("secret"), keyed(with_zero)));
    EXPECT_FALSE(same_state(keyed("secret"), keyed("secreT")));
}

// A 128-character password (the longest the prompts take) and the empty one,
// each enciphering and deciphering a run of blocks from the same key state.
TEST_F(CipherTest, test_round_trip_over_a_run_of_blocks) {
    std::mt19937 rng(99);
    for (const std::string& password : {std::string(), random_password(rng, 128)}) {
        SCOPED_TRACE("password length " + std::to_string(password.size()));
        zok::CipherState sender = keyed(password), receiver = sender;
        // A repeated plain block must not give a repeated cipher block.
        std::vector<uint8_t> plain = random_bytes(rng, 16 * 8);
        std::memcpy(&plain[16], &plain[0], 16);
        std::vector<uint8_t> data = plain;
        std::vector<uint32_t> sender_keys; // key word 0 after each block
        for (size_t at = 0; at < data.size(); at += 16) {
            zok::encrypt_block(&sender, &data[at]);
            sender_keys.push_back(sender.key_words[0]);
        }
        EXPECT_NE(0, std::memcmp(&data[0], &data[16], 16));
        EXPECT_NE(data, plain);
        for (size_t at = 0; at < data.size(); at += 16) {
            zok::decrypt_block(&receiver, &data[at]);
            EXPECT_EQ(receiver.key_words[0], sender_keys[at / 16]) << "block " << at / 16;
        }
        EXPECT_EQ(data, plain);
        EXPECT_TRUE(same_state(sender, receiver));
    }
}

// The key moves on after every block: blocks deciphered out of order, or the
// same cipher text deciphered twice, do not give the plain text back.
TEST_F(CipherTest, test_blocks_are_chained) {
    std::mt19937 rng(5);
    zok::CipherState start = keyed("chain");
    std::vector<uint8_t> plain = random_bytes(rng, 32), data = plain;
    zok::CipherState sender = start;
    zok::encrypt_block(&sender, &data[0]);
    zok::encrypt_block(&sender, &data[16]);

    zok::CipherState receiver = start;
    std::vector<uint8_t> swapped = data;
    zok::decrypt_block(&receiver, &swapped[16]);
    zok::decrypt_block(&receiver, &swapped[0]);
    EXPECT_NE(0, std::memcmp(&swapped[0], &plain[0], 16));
    EXPECT_NE(0, std::memcmp(&swapped[16], &plain[16], 16));

    receiver = start;
    uint8_t first[16], again[16];
    std::memcpy(first, &data[0], 16);
    std::memcpy(again, &data[0], 16);
    zok::decrypt_block(&receiver, first);
    zok::decrypt_block(&receiver, again);
    EXPECT_EQ(0, std::memcmp(first, &plain[0], 16));
    EXPECT_NE(0, std::memcmp(again, &plain[0], 16));
}

TEST_F(CipherTest, test_authenticity_key_is_four_printable_characters) {
    const char* key = zok::authenticity_key();
    ASSERT_EQ(std::strlen(key), zok::authenticity_key_length);
    for (size_t i = 0; i < zok::authenticity_key_length; ++i)
        EXPECT_TRUE(key[i] >= 0x20 && key[i] <= 0x7E) << i;
}

} // namespace
