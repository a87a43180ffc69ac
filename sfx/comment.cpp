// comment.cpp - showing the archive comment before anything else happens.
//
// The comment block lies inside the main header. It is read (and unpacked
// when packed) into the start of the window, checked, shown through the
// comment printer, and followed by a prompt at which Esc ends the run. A
// comment that fails its header check or needs another version is passed
// over without a word; one whose text check fails is not shown, but the
// prompt still comes.
#include "archive/ansi.h"
#include "archive/crc32.h"
#include "platform/console.h"
#include "platform/file.h"
#include "sfx/sfx.h"

namespace sfx {
void show_archive_comment(SfxState& s) {
    if (!(s.main.head.block_flags & zok::main_has_comment)) return;

    uint32_t back = 0;
    if (platform::file_tell(s.archive, &back) != platform::IoStatus::ok) return;

    uint8_t head_bytes[zok::comment_header_size];
    zok::CommentHeader head;
    if (read_archive(s, head_bytes, sizeof head_bytes) == sizeof head_bytes &&
        zok::read_comment_header(head_bytes, sizeof head_bytes, &head) &&
        zok::comment_header_check(head_bytes) == head.head.header_check &&
        head.version_needed == zok::format_version) {
        uint8_t* text = s.work_area;
        s.packed_left = head.head.header_size > zok::comment_header_size
                            ? int32_t(head.head.header_size - zok::comment_header_size)
                            : 0;
        s.crc = 0xFFFFFFFFu;
        if (head.method != zok::method_stored) {
            s.test_only = true;
            s.cipher->decryption_on = 0;
            s.unpacked_left = int32_t(head.text_size);
            zok::unpack_file(s.unpacker, s.work_area, s.work_area + window_size, false,
                             int32_t(head.text_size), unpack_io(s));
        } else {
            size_t got = read_archive(s, text, head.text_size);
            s.crc = zok::crc32_update(s.crc, text, got);
        }

        if (uint16_t(~s.crc) == head.text_check)
            zok::show_comment(text, head.text_size, s.output_is_terminal);

        print("\t\tPress any key to continue or ESC to exit");
        // End of input counts as "continue": nobody is there to answer.
        if (platform::console_key(false) == platform::key_escape) end_run(1);
        print("\r\t\t\t\t\t\t\t\t\t");
    }
    seek_archive(s, back);
}

} // namespace sfx
