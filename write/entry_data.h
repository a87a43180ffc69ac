// entry_data.h - where the bytes of an entry come from as it goes out: its
// packed data from a spool, or the file's own bytes, kept in memory or read
// once more from the file; padded and enciphered on the way when a password
// is set.
//
// Each source is an EntryData::read (volumes.h), so the output takes an
// entry piece by piece and never needs it whole. A file read a second time
// must give the bytes it gave the first time: its size and CRC are checked
// against those the entry's header already carries.
#pragma once

#include <cstdint>
#include <string>

#include "archive/cipher.h"
#include "platform/file.h"
#include "write/spool.h"
#include "write/volumes.h"

namespace zok::write {

// How far into packed data of size bytes a volume may end: a reader asks
// for every byte up to the one that holds the last symbol's last bit, but a
// guarded stream (PackOptions::guard_tail) ends in a guard symbol of at most
// 15 bits that it may never ask for.
inline uint32_t packed_split_limit(uint32_t size, bool guarded) {
    return guarded ? (size > 2 ? size - 2 : 0) : size;
}

// The data of a spool (context: a Spool).
bool read_spool_data(void* context, uint8_t* destination, size_t count, Failure* failure);

// A file's bytes read again (context: a FileData).
struct FileData {
    std::string path;
    uint32_t size = 0; // what the first read gave
    uint32_t crc = 0;  // complemented CRC-32 of it
    platform::File file;
    uint32_t done = 0;
    uint32_t crc_register = 0xFFFFFFFFu;
};
bool read_file_data(void* context, uint8_t* destination, size_t count, Failure* failure);
// Closes the file of a FileData (safe to call when it never opened).
void file_data_close(FileData* f);

// Another source, padded with zeros to whole cipher blocks and enciphered
// from the password's key (context: an EncipheredData). Its size is the
// inner size rounded up to whole blocks.
struct EncipheredData {
    bool (*inner_read)(void* context, uint8_t* destination, size_t count, Failure* failure);
    void* inner_context = nullptr;
    uint32_t inner_size = 0;
    uint32_t done = 0;
    CipherState cipher{};
    uint8_t block[cipher_block_size] = {0}; // a block begun in an earlier read
    size_t block_used = 0;                  // bytes of it handed out
};
// Sets e up over data and turns data into its enciphered form.
void encipher_data(EncipheredData* e, const std::string& password, EntryData* data);
bool read_enciphered_data(void* context, uint8_t* destination, size_t count, Failure* failure);

} // namespace zok::write
