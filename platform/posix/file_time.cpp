// file_time.cpp - reading and setting modification times with nanoseconds.
#include "platform/file_time.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

IoStatus file_modification_time(const char* path, FileTime* out) {
    *out = FileTime{};
    // The time is a symbolic link's own, since lstat does not follow it. On failure the caller is
    // left with the default FileTime set above.
    struct stat st;
    if (lstat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? IoStatus::not_found
                                                                          : IoStatus::io_error;
    out->seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    out->nanoseconds = static_cast<int32_t>(st.st_mtim.tv_nsec);
    return IoStatus::ok;
}

IoStatus file_set_modification_time(File f, const FileTime& time) {
    // futimens takes the access time first and the modification time second; both get the same
    // value, so the earlier access time is lost.
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(time.seconds);
    times[0].tv_nsec = time.nanoseconds;
    times[1] = times[0];
    if (futimens(f.fd, times) != 0) return IoStatus::io_error;
    return IoStatus::ok;
}

} // namespace platform
