// file_update.cpp - read-write and append opens.
#include "platform/file_update.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// On failure out->fd stays -1, so the caller owns a descriptor only after ok. The 0666 counts only
// when flags hold O_CREAT, and the umask reduces it.
IoStatus open_with(const char* path, int flags, File* out) {
    out->fd = -1;
    int fd;
    do {
        fd = open(path, flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return IoStatus::not_found;
        if (errno == EACCES || errno == EPERM || errno == EROFS) return IoStatus::denied;
        if (errno == EISDIR) return IoStatus::is_directory;
        return IoStatus::io_error;
    }
    // Asked of the open descriptor, not the path, so the answer concerns the very file opened.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return IoStatus::is_directory;
    }
    out->fd = fd;
    return IoStatus::ok;
}

} // namespace

IoStatus file_open_read_write(const char* path, File* out) {
    return open_with(path, O_RDWR, out);
}

// Existing content is kept, and O_APPEND moves each write to the current end of the file.
IoStatus file_open_append(const char* path, File* out) {
    return open_with(path, O_WRONLY | O_APPEND | O_CREAT, out);
}

} // namespace platform
