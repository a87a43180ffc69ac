// file_mode.cpp - marking a file executable, or giving it the permission
// bits it was archived with, through its open handle.
//
// Working on the handle rather than a path means the mode lands on the very
// file that was written, even before it is renamed into place.
#include "platform/file_mode.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

namespace {

IoStatus change_mode(File f, mode_t mode) {
    if (fchmod(f.fd, mode) == 0) return IoStatus::ok;
    switch (errno) {
    case EPERM:
    case EROFS:
        return IoStatus::denied;
    default:
        return IoStatus::io_error;
    }
}

} // namespace

IoStatus file_make_executable(File f) {
    // umask can only be read by setting it; put the old value straight back.
    mode_t mask = umask(0);
    umask(mask);
    return change_mode(f, mode_t(0755) & ~mask);
}

IoStatus file_set_permissions(File f, uint32_t bits) { return change_mode(f, mode_t(bits & 0777)); }

} // namespace platform
