// device.cpp - which POSIX errors are device errors, and which descriptors
// are character devices.
#include "platform/device_error.h"
#include "platform/posix/device_errno.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

// On false *out is left untouched, so read it only after a true result.
bool device_error_of(int error_number, DeviceError* out) {
    switch (error_number) {
    case EROFS: *out = DeviceError::write_protect; return true;
    case ENOMEDIUM:
    case ENXIO: *out = DeviceError::drive_not_ready; return true;
    case EIO: *out = DeviceError::general_failure; return true;
    default: return false;
    }
}

// Not an exact inverse of device_error_of: ENOMEDIUM maps to drive_not_ready, which comes back as
// ENXIO.
int errno_of(DeviceError error) {
    switch (error) {
    case DeviceError::write_protect: return EROFS;
    case DeviceError::drive_not_ready: return ENXIO;
    case DeviceError::general_failure: break;
    }
    // Also reached by a value outside the enumerators, so the result is never 0.
    return EIO;
}

bool is_character_device(int fd) {
    struct stat st;
    // The order matters: st is filled only once fstat succeeds.
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace platform
