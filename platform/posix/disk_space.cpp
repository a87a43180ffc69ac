// disk_space.cpp - statvfs of the nearest existing directory.
//
// An installer asks how much room there is before the destination exists,
// so the path is shortened one component at a time until a directory is
// found. A failing device is answered by the program's device error
// handler, as a file call's would be.
#include "platform/disk_space.h"

#include "platform/device_error.h"
#include "platform/fault_seam.h"
#include "platform/posix/device_errno.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace platform {

int64_t free_disk_space(const char* path) {
    char dir[PATH_MAX];
    size_t length = path ? strlen(path) : 0;
    if (length == 0) {
        strcpy(dir, ".");
    } else {
        if (length >= sizeof dir) return -1;
        memcpy(dir, path, length + 1);
    }
    for (;;) {
        struct stat st;
        if (stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) break;
        char* slash = strrchr(dir, '/');
        if (slash == nullptr) {
            strcpy(dir, ".");
        } else if (slash == dir) {
            dir[1] = '\0';
        } else {
            *slash = '\0';
        }
        if (strcmp(dir, ".") == 0 || strcmp(dir, "/") == 0) {
            if (stat(dir, &st) != 0) return -1;
            break;
        }
    }
    struct statvfs fs;
    for (;;) {
        int injected = injected_device_error(FaultCall::disk_space);
        if (injected == 0 && statvfs(dir, &fs) == 0) break;
        // A drive that is not ready may be made ready; anything else, an
        // ignored error included, leaves the space unknown.
        if (answer_device_error(injected != 0 ? injected : errno, -1) != DeviceAnswer::retry) return -1;
    }
    return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
}

} // namespace platform
