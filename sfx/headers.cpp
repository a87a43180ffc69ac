// headers.cpp - the file header reader all commands share, and the list
// command.
//
// read_file_header walks the blocks behind the main header and stops at the
// start of the next entry's data. Blocks of other types are skipped without
// being checked; a file header is checked over its fixed part and the name
// as kept (at most 79 bytes), so a longer name reads as a broken archive.
#include "platform/file.h"
#include "sfx/sfx.h"

namespace sfx {
namespace {

[[noreturn]] void broken_archive() {
    print("\r\nBroken archive");
    end_run(1);
}

} // namespace

bool read_file_header(SfxState& s) {
    for (;;) {
        uint32_t block_start = 0;
        if (platform::file_tell(s.archive, &block_start) != platform::IoStatus::ok) {
            print("\r\nRead error");
            end_run(1);
        }
        uint8_t fixed[zok::file_header_size];
        size_t got = read_archive(s, fixed, sizeof fixed);
        if (got == 0) {
            // End of this volume. An entry that goes on in the next one was
            // passed over here: the volume change reads its next header.
            if (!(s.file.head.block_flags & zok::file_continues_in_next)) return false;
            change_volume(s);
            return true;
        }

        zok::BlockHead head;
        if (!zok::read_block_head(fixed, got, &head)) broken_archive();

        if (head.block_type != zok::block_file) {
            uint32_t extra = 0;
            if (head.block_flags & zok::flag_has_extra_size) {
                if (got < zok::block_head_size + 4) broken_archive();
                extra = zok::get_le32(fixed + zok::block_head_size);
            }
            uint32_t next = zok::next_block_position(block_start, head, extra);
            // A block that does not move the reader forward would be read
            // again and again.
            if (next <= block_start) broken_archive();
            seek_archive(s, next);
            continue;
        }

        if (!zok::read_file_header(fixed, got, &s.file)) broken_archive();
        size_t keep = s.file.name_length < zok::file_name_kept ? s.file.name_length
                                                                : zok::file_name_kept;
        size_t name_got = read_archive(s, reinterpret_cast<uint8_t*>(s.name), keep);
        s.name[name_got] = '\0';

        if (zok::file_header_check(fixed, reinterpret_cast<const uint8_t*>(s.name), name_got) !=
            s.file.head.header_check)
            broken_archive();

        // The entry's data begins behind the whole header; a header_size too
        // small to hold the name leaves the reader just behind the name.
        uint32_t data_start = block_start + s.file.head.header_size;
        uint32_t behind_name = block_start + uint32_t(zok::file_header_size + name_got);
        if (data_start < behind_name) data_start = behind_name;
        seek_archive(s, data_start);
        s.next_block_position = data_start + s.file.packed_size;
        return true;
    }
}

void list_archive(SfxState& s) {
    while (read_file_header(s)) {
        print("\r\n");
        print_name(s, s.name);
        seek_archive(s, s.next_block_position);
    }
}

} // namespace sfx
