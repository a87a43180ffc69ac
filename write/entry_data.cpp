// entry_data.cpp - the sources of an entry's bytes: spool, file, cipher.
//
// Enciphered data is padded to whole 16-byte blocks, and the padding lies
// behind the last symbol of packed data, where the decoder looks for a table
// header of the next solid entry: such streams are packed with a guard
// symbol at their end, so the padding is never read as one. Every enciphered
// entry is enciphered from a fresh key of the password, solid ones included,
// since readers set the key up again before every entry. The output asks
// for pieces of any length (a volume may end inside a block), so the cipher
// keeps the block it is in the middle of.
#include "write/entry_data.h"

#include <algorithm>
#include <cstring>

#include "archive/crc32.h"
#include "write/encrypt.h"

namespace zok::write {

bool read_spool_data(void* context, uint8_t* destination, size_t count, Failure* failure) {
    platform::IoStatus status = platform::IoStatus::ok;
    if (spool_read(static_cast<Spool*>(context), destination, count, &status)) return true;
    *failure = Failure{Status::cannot_read_spool, std::string(), status};
    return false;
}

bool read_file_data(void* context, uint8_t* destination, size_t count, Failure* failure) {
    FileData* f = static_cast<FileData*>(context);
    platform::IoStatus status = platform::IoStatus::ok;
    if (!platform::is_open(f->file)) {
        status = platform::file_open_read(f->path.c_str(), &f->file);
        if (status != platform::IoStatus::ok) {
            *failure = Failure{Status::cannot_read, f->path, status};
            return false;
        }
    }
    while (count > 0) {
        size_t got = 0;
        status = platform::file_read(f->file, destination, std::min<size_t>(count, f->size - f->done),
                                     &got);
        if (status != platform::IoStatus::ok) {
            *failure = Failure{Status::cannot_read, f->path, status};
            return false;
        }
        if (got == 0) break;
        f->crc_register = crc32_update(f->crc_register, destination, got);
        f->done += uint32_t(got);
        destination += got;
        count -= got;
    }
    if (count == 0 && f->done < f->size) return true;
    // The last byte is out (or the file ended early): it must be the file
    // that was read before, and end there.
    uint8_t probe = 0;
    size_t more = 0;
    if (count == 0) status = platform::file_read(f->file, &probe, 1, &more);
    if (count > 0 || more > 0 || ~f->crc_register != f->crc) {
        *failure = Failure{Status::input_changed, f->path};
        return false;
    }
    return true;
}

void file_data_close(FileData* f) {
    if (platform::is_open(f->file)) platform::file_close(&f->file);
}

void encipher_data(EncipheredData* e, const std::string& password, EntryData* data) {
    e->inner_read = data->read;
    e->inner_context = data->context;
    e->inner_size = data->size;
    e->done = 0;
    e->cipher = CipherState{};
    set_password_key(&e->cipher, password.data(), password.size());
    e->block_used = cipher_block_size;
    data->size = uint32_t(cipher_padded_size(data->size));
    data->read = read_enciphered_data;
    data->context = e;
    data->entry.extra_flags = uint16_t(data->entry.extra_flags | file_is_encrypted);
}

bool read_enciphered_data(void* context, uint8_t* destination, size_t count, Failure* failure) {
    EncipheredData* e = static_cast<EncipheredData*>(context);
    while (count > 0) {
        if (e->block_used < cipher_block_size) {
            size_t n = std::min(count, cipher_block_size - e->block_used);
            std::memcpy(destination, e->block + e->block_used, n);
            e->block_used += n;
            destination += n;
            count -= n;
            continue;
        }
        // Whole blocks of the inner data go straight into place.
        size_t whole = std::min<size_t>(count, e->inner_size - e->done) / cipher_block_size *
                       cipher_block_size;
        if (whole > 0) {
            if (!e->inner_read(e->inner_context, destination, whole, failure)) return false;
            for (size_t at = 0; at < whole; at += cipher_block_size)
                encrypt_block(&e->cipher, destination + at);
            e->done += uint32_t(whole);
            destination += whole;
            count -= whole;
            continue;
        }
        // A block that is cut by the piece's end or by the data's end (zero
        // padding behind it).
        size_t n = std::min<size_t>(cipher_block_size, e->inner_size - e->done);
        std::memset(e->block, 0, sizeof e->block);
        if (n > 0 && !e->inner_read(e->inner_context, e->block, n, failure)) return false;
        e->done += uint32_t(n);
        encrypt_block(&e->cipher, e->block);
        e->block_used = 0;
    }
    return true;
}

} // namespace zok::write
