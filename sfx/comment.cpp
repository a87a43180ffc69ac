// comment.cpp - showing the archive comment before anything else happens.
//
// The comment block lies inside the main header. It is read (and unpacked
// when packed) into the start of the window, checked, shown through the
// comment printer, and followed by a prompt at which Esc ends the run. A
// comment that fails its header check or needs another version is passed
// over without a word; one whose text check fails is not shown, but the
// prompt still comes. A stored comment is read as text_size bytes.
#include "archive/ansi.h"
#include "archive/crc32.h"
#include "platform/console.h"
#include "sfx/sfx.h"

namespace sfx {

void show_archive_comment(SfxState& s) {
    const zok::ArchiveReader& r = s.archive;
    if (!(r.main.head.block_flags & zok::main_has_comment)) return;

    // Right behind the main header's fixed bytes.
    const uint32_t at = r.volume_start + uint32_t(zok::marker_size + zok::main_header_size);
    uint8_t head_bytes[zok::comment_header_size];
    size_t got = 0;
    zok::ReadStatus status = zok::read_at(r, at, head_bytes, sizeof head_bytes, &got);
    if (status != zok::ReadStatus::ok) read_failed(status);
    zok::CommentHeader head;
    if (got != sizeof head_bytes || !zok::read_comment_header(head_bytes, got, &head) ||
        zok::comment_header_check(head_bytes) != head.head.header_check ||
        head.version_needed != zok::format_version)
        return;

    uint8_t* text = s.work->window;
    const uint32_t data_at = at + uint32_t(zok::comment_header_size);
    uint32_t crc = 0xFFFFFFFFu;
    if (head.method != zok::method_stored) {
        uint32_t packed = head.head.header_size > zok::comment_header_size
                              ? uint32_t(head.head.header_size - zok::comment_header_size)
                              : 0;
        s.stream = zok::item_stream(s.archive, data_at, packed, int32_t(head.text_size));
        zok::unpack_file(&s.work->unpacker, s.work->window, s.work->input, false,
                         int32_t(head.text_size), unpack_io(s));
        crc = s.stream.crc;
    } else {
        status = zok::read_at(r, data_at, text, head.text_size, &got);
        if (status != zok::ReadStatus::ok) read_failed(status);
        crc = zok::crc32_update(crc, text, got);
    }

    if (uint16_t(~crc) == head.text_check) zok::show_comment(text, head.text_size, s.output_is_terminal);

    print("\t\tPress any key to continue or ESC to exit");
    // End of input counts as "continue": nobody is there to answer.
    if (platform::console_key(false) == platform::key_escape) end_run(1);
    print("\r\t\t\t\t\t\t\t\t\t");
}

} // namespace sfx
