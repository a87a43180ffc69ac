// main.cpp - start-up and main flow of the plain self-extractor `zoksfx`.
//
// The stub finds the archive appended to its own file, reads the main
// header and then lists, tests or extracts every entry, one line each on
// standard output. Every message is written byte for byte as users and
// scripts of the stub know it, CR LF included.
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/file_source.h"
#include "platform/program_end.h"
#include "platform/system.h"
#include "sfx/sfx.h"

namespace sfx {
namespace {

// The command is one switch: "-" or "/" and a letter, followed by a blank, a
// control character or the end of the line. The arguments are joined into
// one command line first, so a blank first argument behaves like a blank
// line and only the first word counts.
RunMode parse_command_line(int argc, char** argv) {
    char line[128];
    size_t used = 0;
    for (int i = 1; i < argc && used + 1 < sizeof line; ++i) {
        if (i > 1) line[used++] = ' ';
        for (const char* p = argv[i]; *p && used + 1 < sizeof line; ++p) line[used++] = *p;
    }
    line[used] = '\0';

    const unsigned char* p = reinterpret_cast<const unsigned char*>(line);
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') return RunMode::extract;
    if (*p != '-' && *p != '/') return RunMode::none;
    unsigned char after = p[2];
    if (p[1] == '\0' || (after >= '!' && after <= '~')) return RunMode::none;
    switch (p[1]) {
    case 'e': case 'E': return RunMode::extract;
    case 't': case 'T': return RunMode::test;
    case 'v': case 'V': return RunMode::list;
    default: return RunMode::none;
    }
}

} // namespace

} // namespace sfx

int main(int argc, char** argv) {
    using namespace sfx;
    static SfxState s;
    static char own_path[own_path_capacity];
    // Zero-initialised static storage: costs no bytes in the stub's file.
    static zok::CipherState cipher;
    static char password[password_capacity];
    s.own_path = own_path;
    s.cipher = &cipher;
    s.password = password;

    // There is no DOS memory arena to shrink here: the work area is taken
    // from the heap below.
    s.output_is_terminal = platform::console_output_is_terminal();

    print("\r\nZOK SFX archive");
    print("\r\nSFX module version 2.01\r\n");

    if (!platform::own_path(argc > 0 ? argv[0] : nullptr, s.own_path, own_path_capacity))
        s.own_path[0] = '\0';

    s.mode = parse_command_line(argc, argv);
    if (s.mode == RunMode::none) {
        print("\r\nUsage:  ZOKSFX [-command]\r\n");
        print("\r\nCommands:");
        print("\r\ne: Extract from archive (default)          t: Test archive");
        print("\r\nv: List contents of archive\r\n");
        return 0;
    }

    s.work = static_cast<zok::Workspace*>(std::malloc(sizeof(zok::Workspace)));
    if (!s.work) {
        print("\r\nNot enough memory");
        return 1;
    }
    // The decompressor starts from a zeroed state.
    std::memset(&s.work->unpacker, 0, sizeof s.work->unpacker);

    if (s.own_path[0] == '\0' ||
        platform::file_open_read(s.own_path, &s.archive_file) != platform::IoStatus::ok)
        return 1;
    s.archive.source = platform::file_source(&s.archive_file);
    s.archive.volume_change = {change_volume, &s};

    Stop stop = run(s);
    if (stop != Stop::none) {
        print(stop_message(stop));
        platform::end_program(1);
    }
    platform::file_close(&s.archive_file);
    std::free(s.work);
    s.work = nullptr;
    print("\r\n\r\nDone");
    platform::end_program(s.error_level);
}
