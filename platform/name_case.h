// name_case.h - finding a file the way DOS did, regardless of letter case.
#pragma once

#include <cstddef>

#include "platform/file.h"

namespace platform {

// When path names nothing, looks in its directory for a name that differs
// from its last component only in ASCII letter case. True and the path of
// that name in out (capacity bytes) when there is one; the exact name when
// it exists. False when neither exists or the result does not fit.
bool resolve_name_ignoring_case(const char* path, char* out, size_t capacity);

// Opens a file for reading the way a later volume is opened: the exact name,
// else a name in the same directory that differs only in letter case.
IoStatus file_open_read_any_case(const char* path, File* out);

} // namespace platform
