// file_mode.h - permission bits that DOS attributes cannot express.
//
// A self-extracting archive is a program on this platform, so the writer has
// to mark it executable; DOS knew no such bit, which is why this lives apart
// from the attribute mapping of file.h.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace platform {

// Gives the open file the mode 0755 less the process's umask.
IoStatus file_make_executable(File f);

// Gives the open file (or directory) the permission bits bits & 0777: never
// set-user-ID, set-group-ID or sticky, and not reduced by the umask, since
// they are the bits the file had where it was archived.
IoStatus file_set_permissions(File f, uint32_t bits);

} // namespace platform
