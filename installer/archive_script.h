// archive_script.h - what it takes for the script of an archive to run:
// finding the archive in the installer's own file and reading its comment
// as the script.
//
// This is the part of the installation driver that comes before the
// entries. It uses the archive records of archive/ directly and is kept in
// one file, to move onto the shared archive reader when that is in place.
#pragma once

#include <cstdint>

#include "archive/format.h"
#include "installer/state.h"

namespace installer {

// How far into its own file the installer looks for the appended archive.
// A release zokinst is well below this; sanitizer and debug builds are
// larger and raise it through the build setting.
#ifndef ZOK_INST_SEARCH_LIMIT
#define ZOK_INST_SEARCH_LIMIT 400000
#endif
constexpr uint32_t inst_search_limit = ZOK_INST_SEARCH_LIMIT;

struct ArchiveStart {
    uint32_t marker_offset;
    zok::MainHeader main;
};

// Looks for the archive in the open file s.run.archive: at offset 0 (a
// plain archive or a later volume), or inside an executable (a file that
// begins with "MZ" or with the ELF signature) within the search window.
// The main header is read and checked. False when there is none or its
// check fails; a read error raises error 5. Untrusted: the file is any bytes.
bool find_archive(Installer& s, ArchiveStart* out);

// Reads the archive comment (stored or packed) and runs it as the script.
// Nothing runs when the main header has no comment, or its comment needs
// another version or method. A comment block whose check fails raises
// error 2, a read error error 5. The file position is kept.
void load_script(Installer& s, const ArchiveStart& start);

// Start-up's part of the installation: opens the own file (error 7 when it
// cannot), finds the archive (error 2 when it is not there) and runs the
// script; then closes the archive again.
void run_installation(Installer& s, const char* own_path);

} // namespace installer
