// name_case.cpp - finding a file the way DOS did, regardless of letter case.
//
// Windows file systems ignore letter case themselves, as DOS did: the exact
// name already finds SETUP.Z00 when setup.z00 is asked for, so there is no
// folder to read.
#include "platform/name_case.h"

#include <cstring>

#include "platform/windows/wide.h"

namespace platform {

using namespace windows_detail;

bool resolve_name_ignoring_case(const char* path, char* out, size_t capacity) {
    WidePath wide;
    if (!wide_path(path, &wide) || GetFileAttributesW(wide.text) == INVALID_FILE_ATTRIBUTES)
        return false;
    const size_t length = strlen(path);
    if (length + 1 > capacity) return false;
    memcpy(out, path, length + 1);
    return true;
}

IoStatus file_open_read_any_case(const char* path, File* out) { return file_open_read(path, out); }

} // namespace platform
