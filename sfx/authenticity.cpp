// authenticity.cpp - checking and reporting the archive's authenticity
// record.
//
// The record names the archive, the time it was made and its maker, and
// carries a CRC-32 of every byte of the file in front of it, the stub
// included. It is enciphered under a fixed key every program carries, so it
// is tamper evidence, not a signature. The check can run in the middle of an
// entry (at a volume change, inside read_packed): it saves and rebuilds the
// user's cipher state, unpacks a packed record with a decompressor, window
// and input buffer of its own, and leaves the entry's counters, output
// switch and CRC as they were. Its reads never change volume.
#include <cstdlib>
#include <cstring>

#include "archive/cipher.h"
#include "archive/crc32.h"
#include "archive/unpack.h"
#include "platform/file.h"
#include "sfx/sfx.h"

namespace sfx {
namespace {

constexpr uint16_t decryption_authenticity = 20;
constexpr size_t image_piece = 4096;

enum Status { status_ok = 0, status_version = 1, status_header = 2, status_failed = 3 };

// Reads without the run's error handling: a failed read shows as a failed
// test. Returns the bytes read.
size_t read_quietly(platform::File f, uint8_t* buffer, size_t size) {
    size_t total = 0;
    while (total < size) {
        size_t got = 0;
        if (platform::file_read(f, buffer + total, size - total, &got) != platform::IoStatus::ok ||
            got == 0)
            break;
        total += got;
    }
    return total;
}

// CRC-32 register over the file's bytes from 0 up to, not including,
// position; not complemented. The file position is kept.
uint32_t image_crc_up_to(platform::File f, uint32_t position) {
    uint32_t back = 0;
    platform::file_tell(f, &back);
    platform::file_seek(f, 0);
    uint32_t v = 0xFFFFFFFFu;
    uint8_t piece[image_piece];
    for (uint32_t done = 0; done < position;) {
        size_t want = position - done < image_piece ? position - done : image_piece;
        size_t got = 0;
        if (platform::file_read(f, piece, want, &got) != platform::IoStatus::ok || got == 0) break;
        v = zok::crc32_update(v, piece, got);
        done += uint32_t(got);
    }
    platform::file_seek(f, back);
    return v;
}

// Unpacks a packed record through read_packed (which deciphers it) into a
// window of its own; the running entry's state is saved around it.
bool unpack_record(SfxState& s, uint32_t packed_size, uint8_t record[zok::authenticity_record_size],
                   uint32_t* crc) {
    static zok::Unpacker unpacker;
    static uint8_t* area = nullptr;
    if (!area) area = static_cast<uint8_t*>(std::malloc(work_area_size));
    if (!area) return false;

    const int32_t packed_left = s.packed_left;
    const int32_t unpacked_left = s.unpacked_left;
    const bool test_only = s.test_only;
    const uint32_t entry_crc = s.crc;
    const uint16_t entry_flags = s.file.head.block_flags;
    // The record is never continued: its reads must not start a volume
    // change inside the one that may be running.
    s.file.head.block_flags = uint16_t(entry_flags & ~zok::file_continues_in_next);

    s.packed_left = int32_t(packed_size);
    s.unpacked_left = int32_t(zok::authenticity_record_size);
    s.test_only = true;
    s.crc = 0xFFFFFFFFu;
    zok::unpack_file(&unpacker, area, area + window_size, false,
                     int32_t(zok::authenticity_record_size), unpack_io(s));
    std::memcpy(record, area, zok::authenticity_record_size);
    *crc = ~s.crc;

    s.packed_left = packed_left;
    s.unpacked_left = unpacked_left;
    s.test_only = test_only;
    s.crc = entry_crc;
    s.file.head.block_flags = entry_flags;
    return true;
}

// Steps 3 to 10 of the check, on the open volume positioned anywhere; the
// caller restores position and cipher. Returns the new status and fills the
// record when it was read.
int check_record(SfxState& s, bool verbose, zok::AuthenticityRecord* out) {
    uint8_t head_bytes[zok::authenticity_header_size];
    zok::AuthenticityHeader head;
    bool got_head = platform::file_seek(s.archive, s.main.authenticity_position) ==
                        platform::IoStatus::ok &&
                    read_quietly(s.archive, head_bytes, sizeof head_bytes) == sizeof head_bytes;
    if (!got_head) std::memset(head_bytes, 0, sizeof head_bytes);
    zok::read_authenticity_header(head_bytes, sizeof head_bytes, &head);

    s.cipher->decryption_on = decryption_authenticity;
    zok::set_password_key(s.cipher, zok::authenticity_key(), zok::authenticity_key_length);

    if (head.authenticity_version != zok::authenticity_scheme_version ||
        head.version_needed != zok::format_version)
        return status_version;
    if (head.head.block_type != zok::block_authenticity ||
        zok::authenticity_header_check(head_bytes) != head.head.header_check)
        return status_header;

    if (verbose) print("\r\n\r\nVerifying authenticity information ... ");

    uint8_t record[zok::authenticity_record_size] = {};
    uint32_t data_size = head.head.header_size > zok::authenticity_header_size
                             ? uint32_t(head.head.header_size - zok::authenticity_header_size)
                             : 0;
    uint32_t record_crc = 0;
    if (head.method == zok::method_stored) {
        size_t want = data_size < sizeof record ? data_size : sizeof record;
        read_quietly(s.archive, record, want);
        for (size_t at = 0; at + zok::cipher_block_size <= zok::authenticity_record_size;
             at += zok::cipher_block_size)
            zok::decrypt_block(s.cipher, record + at);
        record_crc = ~zok::crc32_update(0xFFFFFFFFu, record, sizeof record);
    } else if (!unpack_record(s, data_size, record, &record_crc)) {
        return status_failed;
    }
    zok::read_authenticity_record(record, out);

    if (record_crc != head.record_crc) return status_failed;
    if (!verbose) return s.authenticity_status;
    return image_crc_up_to(s.archive, s.main.authenticity_position) == out->image_crc ? status_ok
                                                                                      : status_failed;
}

} // namespace

void verify_authenticity(SfxState& s, bool verbose) {
    if (!(s.main.head.block_flags & zok::main_has_authenticity)) return;

    uint32_t back = 0;
    platform::file_tell(s.archive, &back);
    zok::save_cipher_state(s.cipher);

    static zok::AuthenticityRecord record;
    s.authenticity_status = check_record(s, verbose, &record);

    seek_archive(s, back);
    zok::set_password_key(s.cipher, s.password, std::strlen(s.password));
    zok::restore_cipher_state(s.cipher);

    if (verbose) {
        if (s.authenticity_status == status_ok) print(" Ok\r\n");
        else if (s.authenticity_status == status_failed) print(" FAILED");
    } else if (s.authenticity_status == status_ok) {
        print("\r\n\r\nArchive ");
        print_dos_text(s, record.archive_name_text);
        print("\r\ncreated at ");
        print_dos_text(s, record.date_text);
        print("\r\nby ");
        print_dos_text(s, record.user_name_text);
    }
}

} // namespace sfx
