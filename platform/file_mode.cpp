// file_mode.cpp - marking a file executable, through its open handle.
//
// Working on the handle rather than a path means the mode lands on the very
// file that was written, even before it is renamed into place.
#include "platform/file_mode.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

IoStatus file_make_executable(File f) {
    // umask can only be read by setting it; put the old value straight back.
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(f.fd, mode_t(0755) & ~mask) == 0) return IoStatus::ok;
    switch (errno) {
    case EPERM:
    case EROFS:
        return IoStatus::denied;
    default:
        return IoStatus::io_error;
    }
}

} // namespace platform
