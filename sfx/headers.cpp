// headers.cpp - the file header reader all commands share, and the list
// command.
//
// The walk itself is the shared one (archive/reader.h) with the plain
// stub's rules: the main header is not checked, a block is skipped whatever
// its header_size as long as the walk moves forward, and a name is checked
// as kept (at most 79 bytes), so a longer name reads as a broken archive.
// Here its outcomes become the stub's two messages.
#include "sfx/sfx.h"

namespace sfx {

void read_failed(zok::ReadStatus status) {
    print(status == zok::ReadStatus::read_error ? "\r\nRead error" : "\r\nBroken archive");
    end_run(1);
}

bool read_file_header(SfxState& s) {
    zok::ReadStatus status = zok::next_entry(s.archive);
    if (status == zok::ReadStatus::ok) return true;
    if (status == zok::ReadStatus::end) return false;
    read_failed(status);
}

void list_archive(SfxState& s) {
    while (read_file_header(s)) {
        print("\r\n");
        print_name(s, s.archive.name);
    }
}

} // namespace sfx
