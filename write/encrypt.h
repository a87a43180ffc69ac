// encrypt.h - enciphering an entry's data, or the authenticity record, with
// the archive cipher.
//
// A reader deciphers what it reads in whole 16-byte blocks from the item's
// start, after setting up the key from the password, so the writer does the
// mirror image: it pads the data with zero bytes to whole blocks and
// enciphers them in order from a fresh key. The padding is counted in the
// item's packed size; readers stop at the unpacked size (stored data) or
// behind the last symbol (packed data packed with PackOptions::guard_tail).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zok::write {

// Rounds size up to whole cipher blocks.
size_t cipher_padded_size(size_t size);

// Pads data with zeros to whole cipher blocks.
void pad_to_cipher_blocks(std::vector<uint8_t>* data);

// Enciphers the first size bytes of data (a multiple of the block size) in
// place, block by block, starting from the key of password. crc32_table must
// be built.
void encipher_blocks(const std::string& password, uint8_t* data, size_t size);

} // namespace zok::write
