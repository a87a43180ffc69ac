// dos_name.h - archived names (DOS form: backslashes, code page 437) to and
// from the names of this platform (slashes, UTF-8).
//
// Readers convert a name when it touches the file system or the terminal;
// the writer converts back and refuses what DOS could not hold. A name that
// would reach outside the destination (absolute, with a drive letter, or with
// a ".." component) is recognised here so that no program ever opens it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/ascii.h"

namespace zok {

// The drive a DOS path begins with, numbered as DOS numbers drives: 1 for
// "A:" up to 26 for "Z:" (either letter case), 0 when the path does not
// begin with a letter and a colon (DOS's number for the current drive).
// path must be zero-terminated; only its first two bytes are looked at.
constexpr int dos_drive_number(const char* path) {
    const char letter = ascii_upper(path[0]);
    return letter >= 'A' && letter <= 'Z' && path[1] == ':' ? letter - 'A' + 1 : 0;
}

// UTF-8 text of one CP437 byte (1 to 3 bytes, no terminator). Bytes 0x00 to
// 0x1F and 0x7F give their PC glyphs when glyphs is true, themselves otherwise.
size_t cp437_to_utf8(uint8_t byte, bool glyphs, char out[4]);

// The archived name as a platform path: '\' to '/' (kept on Windows), CP437
// to UTF-8 (control bytes stay as they are). Returns false when it does not
// fit in capacity.
bool dos_name_to_path(const char* dos_name, char* out, size_t capacity);

// The archived name for showing on a terminal: like dos_name_to_path, but
// control bytes become their PC glyphs when glyphs is true.
bool dos_name_to_display(const char* dos_name, bool glyphs, char* out, size_t capacity);

// True when extracting the name could write outside the current directory
// or make a name nobody could type or see: it starts with a separator ('\'
// or '/'), has a drive letter ("X:"), has a ".." component, or holds a
// control byte (below 0x20, or 0x7F). An empty name is unsafe too. Built
// for Windows, a name with a component Windows cannot hold is unsafe as
// well (dos_name_has_component_windows_refuses): written there, it would
// open a device or land under another name.
bool dos_name_is_unsafe(const char* dos_name);

// True when a component of the name is one Windows cannot hold as a file
// name: a reserved device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to
// LPT9, letter case ignored, with or without an extension), a name that
// ends in a dot or a blank, or one holding < > : " | ? *. Plain text work,
// the same on every system.
bool dos_name_has_component_windows_refuses(const char* dos_name);

// Built for Windows, names are Windows paths: the DOS separator '\' stays
// one, and the names Windows refuses are unsafe.
#ifdef _WIN32
constexpr bool windows_names = true;
#else
constexpr bool windows_names = false;
#endif

// The separator an archived '\' becomes in a path of this system.
constexpr char path_separator_of_names = windows_names ? '\\' : '/';

// A platform path (relative, '/' separators, on Windows '\' too, UTF-8) as
// an archived name.
// Returns false when a character has no CP437 byte, the UTF-8 is malformed,
// or the result does not fit in capacity.
bool path_to_dos_name(const char* path, char* out, size_t capacity);

} // namespace zok
