// run.cpp - the plain self-extractor's run after start-up: the archive
// found in the stub's own file, its comment and authenticity shown, then
// the command.
//
// It is apart from main.cpp, which only sets the state up and ends the
// program, so that the fuzzer runs this flow itself, over an archive in
// memory; the stub is the same either way.
#include "archive/locate.h"
#include "platform/console.h"
#include "sfx/sfx.h"

#ifndef ZOK_SFX_SEARCH_LIMIT
#define ZOK_SFX_SEARCH_LIMIT 50000
#endif

namespace sfx {

const char* stop_message(Stop stop) {
    switch (stop) {
    case Stop::read_error: return "\r\nRead error";
    case Stop::broken_archive: return "\r\nBroken archive";
    case Stop::write_error: return "\r\nWrite error";
    case Stop::unknown_method: return ": unknown method";
    default: return "";
    }
}

Stop run(SfxState& s) {
    // The search buffer is the start of the window, which is free now.
    uint32_t marker_offset = 0;
    if (!zok::locate_archive(s.archive.source, ZOK_SFX_SEARCH_LIMIT, s.work->window, &marker_offset)) {
        // The stub as it is built: the output stays as scripts know it,
        // and a person is told beside it what the program is.
        platform::console_print_error(
            "zoksfx: a self-extractor stub with no archive behind it; make one with\n"
            "  zok a -sfx archive.exe FILES\n");
        return Stop::broken_archive;
    }
    zok::ReadStatus status = zok::begin_volume(s.archive, marker_offset);
    // The main header's own check is not verified, but a header cut short by
    // the end of the file cannot be read at all.
    if (status != zok::ReadStatus::ok) return stop_for(status);

    Stop stop = show_archive_comment(s);
    if (stop != Stop::none) return stop;
    if (!verify_authenticity(s, true)) return Stop::read_error;

    stop = s.mode == RunMode::list ? list_archive(s) : extract_archive(s);
    if (stop != Stop::none) return stop;

    if (!verify_authenticity(s, false)) return Stop::read_error;
    return Stop::none;
}

} // namespace sfx
