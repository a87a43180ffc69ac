// file_time.h - a file's modification time at full precision.
//
// DOS kept times in two-second steps; a converted archive on this platform
// should show exactly the time its predecessor had, so the time is carried
// as seconds and nanoseconds rather than as DOS words.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace platform {

struct FileTime {
    int64_t seconds = 0;
    int32_t nanoseconds = 0;
};

// The modification time of path (a final link is not followed).
IoStatus file_modification_time(const char* path, FileTime* out);

// Sets the modification (and access) time of an open file.
IoStatus file_set_modification_time(File f, const FileTime& time);

} // namespace platform
