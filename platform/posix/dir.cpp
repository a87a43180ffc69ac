// dir.cpp - chdir, getcwd, rmdir, mkdtemp and a permission fix that never follows a
// link.
#include "platform/dir.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

IoStatus from_errno() {
    switch (errno) {
    case ENOENT:
    case ENOTDIR: return IoStatus::not_found;
    case EEXIST:
    case ENOTEMPTY: return IoStatus::exists;
    case EACCES:
    case EPERM:
    case EROFS: return IoStatus::denied;
    default: return IoStatus::io_error;
    }
}

} // namespace

IoStatus change_directory(const char* path) {
    if (chdir(path) != 0) return from_errno();
    return IoStatus::ok;
}

bool current_directory(std::string* out) {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return false;
    *out = buffer;
    return true;
}

IoStatus remove_directory(const char* path) {
    if (rmdir(path) != 0) return from_errno();
    return IoStatus::ok;
}

IoStatus make_directory_writable(const char* path) {
    // O_NOFOLLOW with O_DIRECTORY: a link in place of the directory fails
    // here instead of changing the permissions of whatever it points at.
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return from_errno();
    struct stat st;
    IoStatus status = IoStatus::ok;
    if (fstat(fd, &st) != 0 || fchmod(fd, (st.st_mode & 07777) | S_IRWXU) != 0)
        status = from_errno();
    close(fd);
    return status;
}

IoStatus list_directory_no_follow(const char* path, void (*visit)(void* context, const char* name),
                                  void* context) {
    // Checked with O_NOFOLLOW first, then listed by name: the listing is
    // sorted by list_directory, and nothing else runs while the converter
    // clears its own temporary tree.
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return from_errno();
    close(fd);
    return list_directory(path, visit, context);
}

bool name_exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

IoStatus make_symbolic_link(const char* target, const char* path) {
    if (symlink(target, path) != 0) return from_errno();
    return IoStatus::ok;
}

bool directory_is_writable(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) && access(path, W_OK | X_OK) == 0;
}

bool make_temporary_directory(const char* prefix, std::string* path) {
    const char* dir = getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/" + prefix + "XXXXXX";
    if (mkdtemp(&name[0]) == nullptr) return false;
    *path = name;
    return true;
}

} // namespace platform
