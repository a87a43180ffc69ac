// volume.cpp - moving on to the next volume of a multi-volume set.
//
// A set is read strictly in order. The change happens in the middle of an
// entry (inside read_packed) or when a volume ends while its last entry goes
// on (inside read_file_header); either way the next volume's first file
// header is taken as the continuation and becomes the current header: its
// packed_size, continues_in_next, next_block_position and data_crc rule from
// then on. The decompressor, the cipher and the running CRC are not touched.
#include "platform/console.h"
#include "platform/file.h"
#include "platform/name_case.h"
#include "sfx/sfx.h"

namespace sfx {

void change_volume(SfxState& s) {
    verify_authenticity(s, false);
    platform::file_close(&s.archive);
    if (!zok::next_volume_name(s.own_path, own_path_capacity)) {
        print("\r\nBroken archive");
        end_run(1);
    }

    while (open_volume(s.own_path, &s.archive) != platform::IoStatus::ok) {
        print("\r\nInsert disk with ");
        print(s.own_path);
        // Any key retries; with no input left nobody can insert a disk.
        if (platform::console_key(false) == platform::key_end_of_input) end_run(1);
    }

    uint8_t marker[zok::marker_size];
    uint8_t main_bytes[zok::main_header_size];
    size_t got = 0;
    if (platform::file_read(s.archive, marker, sizeof marker, &got) != platform::IoStatus::ok ||
        got != sizeof marker || !zok::is_marker(marker)) {
        print("\r\nBroken archive");
        end_run(1);
    }
    if (platform::file_read(s.archive, main_bytes, sizeof main_bytes, &got) != platform::IoStatus::ok ||
        !zok::read_main_header(main_bytes, got, &s.main)) {
        print("\r\nBroken archive");
        end_run(1);
    }
    uint32_t first_block = uint32_t(zok::marker_size + zok::main_header_size);
    if (s.main.head.header_size > zok::main_header_size)
        first_block += s.main.head.header_size - uint32_t(zok::main_header_size);
    seek_archive(s, first_block);

    print("\r\n\r\nVolume ");
    print(s.own_path);
    print("\r\n");

    read_file_header(s);
    print(s.mode == RunMode::test ? "\r\nTesting " : "\r\nExtracting ");
    print_name(s, s.name);
    s.packed_left = int32_t(s.file.packed_size);
}

platform::IoStatus open_volume(const char* path, platform::File* out) {
    platform::IoStatus status = platform::file_open_read(path, out);
    if (status != platform::IoStatus::not_found) return status;
    static char found[own_path_capacity];
    if (!platform::resolve_name_ignoring_case(path, found, sizeof found)) return status;
    return platform::file_open_read(found, out);
}

} // namespace sfx
