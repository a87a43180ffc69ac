// file_mode.h - permission bits that DOS attributes cannot express.
//
// A self-extracting archive is a program on this platform, so the writer has
// to mark it executable; DOS knew no such bit, which is why this lives apart
// from the attribute mapping of file.h.
#pragma once

#include "platform/file.h"

namespace platform {

// Gives the open file the mode 0755 less the process's umask.
IoStatus file_make_executable(File f);

} // namespace platform
