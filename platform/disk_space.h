// disk_space.h - free space of the file system a path would be created on.
#pragma once

#include <cstdint>

namespace platform {

// Bytes available to this user on the file system of path's nearest
// existing directory (path itself, or the closest parent that exists; the
// current directory for an empty or relative path with no existing part).
// -1 when it cannot be measured.
int64_t free_disk_space(const char* path);

} // namespace platform
