// path.h - cutting a path of this system into its folder and its last part,
// joining them again, and the folder of the running program.
//
// Which characters separate folders is the system's business, so it is
// known here and nowhere else: '/' on POSIX systems; on Windows '\' as well,
// and a path may begin with a drive ("C:") or a share ("\\server\share"). Archived names are DOS names
// with their own rules (archive/dos_name.h); these functions are for the
// paths of files on disk only.
//
// Every function is plain text work: nothing here looks at the file system,
// except own_folder. Each cut is made at the last separator and keeps the
// text on either side as it was: doubled separators, "." and ".." mean what
// the system makes of them, and the callers print paths the way the user
// wrote them. The functions are written in this header, being a few lines
// each, so every target that compiles a caller has them, whichever list of
// sources it builds from.
#pragma once

#include <cstddef>
#include <string>

#include "archive/dos_name.h"
#include "platform/system.h"

namespace platform {

#ifdef _WIN32
constexpr bool windows_paths = true;
#else
constexpr bool windows_paths = false;
#endif

// The separator this system writes between folders.
constexpr char path_separator = windows_paths ? '\\' : '/';

constexpr bool is_path_separator(char c) { return c == '/' || (windows_paths && c == '\\'); }

// Whether paths here may begin with a drive letter and a colon.
constexpr bool paths_have_drives = windows_paths;

// The length of the drive ("C:") a path begins with; 0 when it has none or
// the system knows no drives. A drive is written as DOS wrote it.
inline size_t path_drive_length(const std::string& path) {
    return paths_have_drives && zok::dos_drive_number(path.c_str()) != 0 ? 2 : 0;
}

// Whether the path names its place without the current folder: from the
// root ("/a"), or on Windows also "C:\a" and "\\server\share". ("C:a" is
// relative to the current folder of drive C and counts as absolute here,
// as the current folder cannot be put in front of it.)
inline bool path_is_absolute(const std::string& path) {
    const size_t drive = path_drive_length(path);
    if (drive > 0) return true;
    return !path.empty() && is_path_separator(path[0]);
}

// The position of the last separator in path; npos when it has none.
inline size_t path_last_separator(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i)
        if (is_path_separator(path[i - 1])) return i - 1;
    return std::string::npos;
}

// What follows the last separator: "a/b.txt" gives "b.txt", "b.txt" itself,
// "a/" an empty text.
inline std::string path_last_part(const std::string& path) {
    size_t at = path_last_separator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

// The folder that holds the last part: the text before the last separator.
// "a/b/c" gives "a/b", "/c" the root "/", and a path without a separator
// an empty text (the current folder: callers that need a name for it say
// "." themselves). Nothing else is tidied: "a//c" gives "a/".
inline std::string path_folder(const std::string& path) {
    size_t at = path_last_separator(path);
    if (at == std::string::npos) return std::string();
    // The root, of the system or of a drive ("C:\"), keeps its separator.
    const size_t root = path_drive_length(path);
    return path.substr(0, at == root ? root + 1 : at);
}

// The path with its last part replaced by name, in the same folder: the text
// up to and including the last separator, then name; name alone when the
// path has no separator. "a/b.txt" and "c.txt" give "a/c.txt".
inline std::string path_beside(const std::string& path, const std::string& name) {
    size_t at = path_last_separator(path);
    return at == std::string::npos ? name : path.substr(0, at + 1) + name;
}

// name inside folder: folder, a separator and name. No separator is added
// after an empty folder (name alone) or after one that ends in a separator
// already ("/" and "a/" give "/name" and "a/name").
inline std::string path_join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (is_path_separator(folder.back())) return folder + name;
    return folder + path_separator + name;
}

// path taken relative to folder, as a program does that works in folder
// without changing to it: path itself when it is absolute or folder is
// empty (the current folder), folder itself for an empty path, else the
// two joined. "a" and "b/c" give "a/b/c", "a" and "/c" give "/c".
inline std::string path_inside(const std::string& folder, const std::string& path) {
    if (folder.empty() || path_is_absolute(path)) return path;
    if (path.empty()) return folder;
    return path_join(folder, path);
}

// The position of the last dot of the last part (the dot before the
// extension); npos when the last part has none. "a.d/b" has none,
// ".profile" has one at 0.
inline size_t path_extension_dot(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t at = path_last_separator(path);
    if (dot == std::string::npos || (at != std::string::npos && dot < at)) return std::string::npos;
    return dot;
}

// The folder of the running program's own file (platform/system.h's
// own_path), where the programs find what is installed beside them. False
// when the own path is not known.
inline bool own_folder(const char* argv0, std::string* folder) {
    char own[4096];
    if (!own_path(argv0, own, sizeof own)) return false;
    *folder = path_folder(own);
    return true;
}

} // namespace platform
