// main.cpp - start-up and main flow of the plain self-extractor `zoksfx`.
//
// The stub finds the archive appended to its own file, reads the main
// header and then lists, tests or extracts every entry, one line each on
// standard output. Every message is written byte for byte as users and
// scripts of the stub know it, CR LF included.
#include <cstdlib>
#include <cstring>

#include "archive/crc32.h"
#include "archive/locate.h"
#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/system.h"
#include "sfx/sfx.h"

#ifndef ZOK_SFX_SEARCH_LIMIT
#define ZOK_SFX_SEARCH_LIMIT 50000
#endif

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

size_t read_own_file(void* context, uint32_t position, uint8_t* buffer, size_t size) {
    platform::File f = *static_cast<platform::File*>(context);
    size_t got = 0;
    if (platform::file_seek(f, position) != platform::IoStatus::ok) return 0;
    if (platform::file_read(f, buffer, size, &got) != platform::IoStatus::ok) return 0;
    return got;
}

} // namespace

[[noreturn]] void end_run(int exit_code) { platform::end_program(exit_code); }

size_t read_archive(SfxState& s, void* buffer, size_t size) {
    size_t got = 0;
    if (platform::file_read_full(s.archive, buffer, size, &got) != platform::IoStatus::ok) {
        print("\r\nRead error");
        end_run(1);
    }
    return got;
}

void seek_archive(SfxState& s, uint32_t position) {
    if (platform::file_seek(s.archive, position) != platform::IoStatus::ok) {
        print("\r\nRead error");
        end_run(1);
    }
}

} // namespace sfx

int main(int argc, char** argv) {
    using namespace sfx;
    static SfxState s;
    static char own_path[own_path_capacity];
    // Zero-initialised static storage: the decompressor's tables cost no
    // bytes in the stub's file.
    static zok::Unpacker unpacker;
    static zok::CipherState cipher;
    static char password[password_capacity];
    s.own_path = own_path;
    s.unpacker = &unpacker;
    s.cipher = &cipher;
    s.password = password;

    // There is no DOS memory arena to shrink here: the work area is taken
    // from the heap below.
    zok::build_crc32_table();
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

    if ((platform::dos_version() >> 8) < 3) {
        print("\r\nMS DOS 3.0 or later required");
        return 1;
    }

    s.work_area = static_cast<uint8_t*>(std::malloc(work_area_size));
    if (!s.work_area) {
        print("\r\nNot enough memory");
        return 1;
    }

    if (s.own_path[0] == '\0' ||
        platform::file_open_read(s.own_path, &s.archive) != platform::IoStatus::ok)
        return 1;

    // The search buffer is the start of the work area, which is free now.
    uint32_t marker_offset = 0;
    if (!zok::locate_archive(read_own_file, &s.archive, ZOK_SFX_SEARCH_LIMIT, s.work_area,
                             &marker_offset)) {
        print("\r\nBroken archive");
        end_run(1);
    }

    uint8_t main_bytes[zok::main_header_size];
    seek_archive(s, marker_offset + uint32_t(zok::marker_size));
    // The main header's own check is not verified, but a header cut short by
    // the end of the file cannot be read at all.
    if (read_archive(s, main_bytes, sizeof main_bytes) != sizeof main_bytes ||
        !zok::read_main_header(main_bytes, sizeof main_bytes, &s.main)) {
        print("\r\nBroken archive");
        end_run(1);
    }

    // The rest of the main header (the comment block among it) is skipped.
    show_archive_comment(s);
    verify_authenticity(s, true);

    // A header_size below the fixed size skips nothing.
    uint32_t first_block = marker_offset + uint32_t(zok::marker_size + zok::main_header_size);
    if (s.main.head.header_size > zok::main_header_size)
        first_block += s.main.head.header_size - uint32_t(zok::main_header_size);
    seek_archive(s, first_block);

    if (s.mode == RunMode::list)
        list_archive(s);
    else
        extract_archive(s);

    verify_authenticity(s, false);
    platform::file_close(&s.archive);
    std::free(s.work_area);
    s.work_area = nullptr;
    print("\r\n\r\nDone");
    end_run(s.error_level);
}
