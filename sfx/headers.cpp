// headers.cpp - the file header reader all commands share, and the list
// command.
//
// The walk itself is the shared one (archive/reader.h) with the plain
// stub's rules: the main header is not checked, a block is skipped whatever
// its header_size as long as the walk moves forward, and a name is checked
// as kept (at most 79 bytes), so a longer name reads as a broken archive.
// Here its outcomes become the stub's Stops.
#include "sfx/sfx.h"

namespace sfx {

Stop stop_for(zok::ReadStatus status) {
    switch (status) {
    case zok::ReadStatus::read_error: return Stop::read_error;
    case zok::ReadStatus::volume_missing: return Stop::quiet;
    default: return Stop::broken_archive;
    }
}

zok::ReadStatus read_file_header(SfxState& s) { return zok::next_entry(s.archive); }

Stop list_archive(SfxState& s) {
    zok::ReadStatus status;
    while ((status = read_file_header(s)) == zok::ReadStatus::ok) {
        print("\r\n");
        print_name(s, s.archive.name);
    }
    return status == zok::ReadStatus::end ? Stop::none : stop_for(status);
}

} // namespace sfx
