// archive.h - the installer's side of reading its archive: finding the
// archive in a volume, the authenticity record, the comment that is the
// script, and the decompressor's callbacks with the installer's rules.
//
// The walk over the blocks and the reading of packed data are the shared
// reader's (archive/reader.h); what is the installer's own is where it
// looks for an archive, how every failure becomes one of its error codes,
// and that the keyboard is polled while entries are read.
#pragma once

#include <cstdint>

#include "archive/entry_reader.h"
#include "archive/reader.h"
#include "installer/state.h"

namespace installer {

// How far into its own file the installer looks for the appended archive:
// 400,000 bytes in a release build, where zokinst is about 85,000 bytes
// (g++) or 101,000 (clang), so the window covers it four times over. Sanitizer and debug builds are far
// larger and raise it through the build setting.
#ifndef ZOK_INST_SEARCH_LIMIT
#define ZOK_INST_SEARCH_LIMIT 400000
#endif
constexpr uint32_t inst_search_limit = ZOK_INST_SEARCH_LIMIT;

// The walk as the installer reads archives: main headers are checked, a
// header_size below 7 is broken, a long name is checked with its kept
// length, and an entry's data begins header_size bytes behind its start.
zok::WalkOptions installer_walk_options();

// Looks for the archive in the open volume s.run.archive_file: at offset 0
// (a plain archive or a later volume), or inside a program (a file that
// begins with "MZ" or with the ELF signature) within the search window,
// where the first four bytes of the marker are what is compared. Reads and
// checks the main header and puts the walk behind it. False when there is
// none or its check fails; a read error raises error 5. Untrusted: the
// file is any bytes.
bool find_archive(Installer& s);

// The same, telling apart a volume with no marker at all (no_marker: the
// stub as it is built, with nothing appended) from one whose archive
// cannot be read (none).
enum class ArchiveFound : uint8_t { archive, no_marker, none };
ArchiveFound look_for_archive(Installer& s);

// Checks the authenticity record of the open volume when its main header
// announces one and sets AVPresent ("1" or "-1") and, when it passes,
// AVArcName, AVDate and AVUserName. Failed reads of the block and of the
// file raise error 5; of a packed record, end with exit code 1.
void check_authenticity(Installer& s);

// Reads the archive comment (stored or packed) and runs it as the script:
// the first comment block behind the main header, its text what its
// header_size leaves. Nothing runs without a comment, or when a packed
// comment needs another version or method. A comment block that fails its
// check or whose text fails text_check raises error 2, a read error error 5
// (of a packed text: the end with exit code 1).
void load_script(Installer& s);

// How the installation reads an entry's data (archive/entry_reader.h): the
// password is the Password variable (read before every entry; an empty one
// reads the data as it is), the keyboard is polled after every read, and
// the bytes go to the output file when one is open, where a failed or short
// write ends the program with exit code 3; then the count and the progress
// box. Both stop the reading once the program is ending.
zok::EntryReading installation_reading(Installer& s);

} // namespace installer
