// encrypt.cpp - padding to cipher blocks and enciphering them in order.
//
// Every item starts from the password's key, the way readers set it up before
// every enciphered item; the key words then move on with each block, so the
// blocks go out strictly in order.
#include "write/encrypt.h"

#include "archive/cipher.h"

namespace zok::write {

size_t cipher_padded_size(size_t size) {
    return (size + cipher_block_size - 1) / cipher_block_size * cipher_block_size;
}

void pad_to_cipher_blocks(std::vector<uint8_t>* data) {
    data->resize(cipher_padded_size(data->size()), 0);
}

void encipher_blocks(const std::string& password, uint8_t* data, size_t size) {
    CipherState cipher{};
    set_password_key(&cipher, password.data(), password.size());
    for (size_t at = 0; at + cipher_block_size <= size; at += cipher_block_size)
        encrypt_block(&cipher, data + at);
}

} // namespace zok::write
