// volume.cpp - moving on to the next volume of a multi-volume set.
//
// A set is read strictly in order. The change happens in the middle of an
// entry (inside read_packed) or when a volume ends while its last entry goes
// on (inside the walk); either way the next volume's first file header is
// taken as the continuation and becomes the current header: its
// packed_size, continues_in_next, next_block_position and data_crc rule from
// then on. The decompressor, the cipher and the running CRC are not touched.
// A later volume must begin with the marker; it is never searched. A
// failure comes back as the reader's status, which the step that was
// reading turns into the stub's Stop.
#include "platform/console.h"
#include "platform/file.h"
#include "platform/file_source.h"
#include "platform/name_case.h"
#include "sfx/sfx.h"

namespace sfx {

zok::ReadStatus change_volume(void* state) {
    SfxState& s = *static_cast<SfxState*>(state);
    if (!verify_authenticity(s, false)) return zok::ReadStatus::read_error;
    platform::file_close(&s.archive_file);
    if (!zok::next_volume_name(s.own_path, own_path_capacity)) return zok::ReadStatus::no_archive;

    while (platform::file_open_read_any_case(s.own_path, &s.archive_file) != platform::IoStatus::ok) {
        print("\r\nInsert disk with ");
        print(s.own_path);
        // Any key retries; with no input left nobody can insert a disk.
        if (platform::console_key(false) == platform::key_end_of_input)
            return zok::ReadStatus::volume_missing;
    }
    // Later volumes are read from their files, wherever the first came from.
    s.archive.source = platform::file_source(&s.archive_file);

    // The main header is not checked; a volume that does not begin with
    // the marker and a whole main header is a broken archive.
    if (zok::begin_volume(s.archive, 0) != zok::ReadStatus::ok) return zok::ReadStatus::broken_header;

    print("\r\n\r\nVolume ");
    print(s.own_path);
    print("\r\n");

    // The first header of the new volume is the continuation; what the walk
    // finds there is not looked at beyond a failure (the end of the volume
    // continues the entry with nothing, and it fails its check).
    zok::ReadStatus status = read_file_header(s);
    if (status != zok::ReadStatus::ok && status != zok::ReadStatus::end) return status;
    print(s.mode == RunMode::test ? "\r\nTesting " : "\r\nExtracting ");
    print_name(s, s.archive.name);
    return zok::ReadStatus::ok;
}

} // namespace sfx
