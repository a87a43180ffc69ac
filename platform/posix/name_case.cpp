// name_case.cpp - finding a file the way DOS did, regardless of letter case.
//
// File systems here are case-sensitive, DOS was not: a later volume named
// SETUP.Z00 on the disk must still be found when the set's first file is
// setup.exe. The exact name always wins; otherwise the first directory entry
// (in directory order) that matches ignoring ASCII case is taken.
#include "platform/name_case.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "archive/ascii.h"

namespace platform {
namespace {

bool copy_text(char* out, size_t capacity, const char* a, size_t a_length, const char* b) {
    size_t b_length = std::strlen(b);
    if (a_length + b_length + 1 > capacity) return false;
    std::memcpy(out, a, a_length);
    std::memcpy(out + a_length, b, b_length + 1);
    return true;
}

} // namespace

bool resolve_name_ignoring_case(const char* path, char* out, size_t capacity) {
    struct stat st;
    if (lstat(path, &st) == 0) return copy_text(out, capacity, path, 0, path);

    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    size_t dir_length = slash ? size_t(slash - path) + 1 : 0; // keeps the '/'
    char dir[4096];
    if (dir_length + 2 > sizeof dir) return false;
    if (dir_length) {
        std::memcpy(dir, path, dir_length);
        dir[dir_length] = '\0';
    } else {
        std::strcpy(dir, ".");
    }

    DIR* d = opendir(dir);
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (zok::equal_ignoring_ascii_case(e->d_name, name)) {
            found = copy_text(out, capacity, path, dir_length, e->d_name);
            break;
        }
    }
    closedir(d);
    return found;
}

IoStatus file_open_read_any_case(const char* path, File* out) {
    IoStatus status = file_open_read(path, out);
    if (status != IoStatus::not_found) return status;
    char found[4096];
    if (!resolve_name_ignoring_case(path, found, sizeof found)) return status;
    return file_open_read(found, out);
}

} // namespace platform
