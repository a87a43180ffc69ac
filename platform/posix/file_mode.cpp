// file_mode.cpp - permissions put on files and directories through their
// open handles.
//
// Working on the handle rather than a path means the mode lands on the very
// file that was written, even before it is renamed into place.
#include "platform/file_mode.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

IoStatus chmod_status() {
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
    if (fchmod(f.fd, mode_t(0755) & ~mask) == 0) return IoStatus::ok;
    return chmod_status();
}

uint16_t file_permissions(const FileInfo& info) { return uint16_t(info.mode & 0777); }

IoStatus file_set_permissions(File f, uint16_t mode) {
    if (fchmod(f.fd, mode_t(mode & 0777)) == 0) return IoStatus::ok;
    return chmod_status();
}

IoStatus directory_open(const char* path, File* out) {
    out->fd = -1;
    int fd;
    do {
        fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == EACCES ? IoStatus::denied : IoStatus::not_found;
    out->fd = fd;
    return IoStatus::ok;
}

} // namespace platform
