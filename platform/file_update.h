// file_update.h - opening existing files to change them in place or to add
// to their end.
#pragma once

#include "platform/file.h"

namespace platform {

// Opens an existing regular file for reading and writing, at position 0.
IoStatus file_open_read_write(const char* path, File* out);

// Opens a file for writing at its end, creating it (mode 0666 before the
// umask) when it does not exist.
IoStatus file_open_append(const char* path, File* out);

} // namespace platform
