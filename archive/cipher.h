// cipher.h - the archive cipher: a 16-byte block cipher whose key moves on
// with every block.
//
// Enciphered entries and the authenticity record are read through it. Each
// block runs 32 Feistel-like rounds over four little-endian words with a
// password-dependent byte substitution; afterwards the block's cipher text is
// mixed into the key words through crc32_table, so the blocks of an item must
// be processed strictly in order and a sender and a receiver that start from
// the same key stay in step. The state is one plain record with fixed-size
// tables and no allocation, since it goes into the size-limited stub. This is
// the format's own cipher, not modern cryptography.
//
// crc32_table (archive/crc32.h) drives key setup and key mixing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zok {

constexpr size_t cipher_block_size = 16;    // four 32-bit words
constexpr size_t cipher_key_word_count = 4;
constexpr size_t cipher_rounds = 32;
constexpr size_t max_password_length = 255; // longer passwords are cut here

// Fixed starting points of every key setup, the same in every program that
// enciphers or deciphers (the table is a fixed permutation of 0 to 255).
extern const uint32_t initial_key_words[cipher_key_word_count];
extern const uint8_t initial_substitution_table[256];

struct CipherState {
    uint32_t key_words[cipher_key_word_count];
    uint8_t substitution_table[256]; // always a permutation of 0 to 255
    // Non-zero while the data being read is enciphered; set by the callers,
    // only ever tested for non-zero.
    uint16_t decryption_on;
};

// Starts the key words and the substitution table from the fixed values,
// permutes the table by the password and enciphers the password to stir the
// key words. The password ends at its first zero byte or after length bytes,
// whichever comes first; only its first max_password_length bytes count.
// decryption_on is left alone.
void set_password_key(CipherState* c, const char* password, size_t length);

// Enciphers or deciphers cipher_block_size bytes in place, then mixes the
// block's cipher text (the output of encrypt_block, the input of
// decrypt_block) into the key words.
void encrypt_block(CipherState* c, uint8_t* block);
void decrypt_block(CipherState* c, uint8_t* block);

// Mixes cipher_block_size bytes of cipher text into the key words.
void update_keys(CipherState* c, const uint8_t* cipher_text);

// The fixed password of the authenticity record (zero-terminated, four
// characters), chosen when the project is configured. Every program carries
// it: the record is tamper evidence, not a secret.
constexpr size_t authenticity_key_length = 4;
const char* authenticity_key();

} // namespace zok
