// device.cpp - which Windows errors are device errors, and which handles are
// character devices.
#include "platform/device_error.h"
#include "platform/windows/wide.h"

namespace platform {

bool device_error_of(int error_number, DeviceError* out) {
    switch (DWORD(error_number)) {
    case ERROR_WRITE_PROTECT: *out = DeviceError::write_protect; return true;
    case ERROR_NOT_READY: *out = DeviceError::drive_not_ready; return true;
    case ERROR_GEN_FAILURE:
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE: *out = DeviceError::general_failure; return true;
    default: return false;
    }
}

bool is_character_device(int fd) {
    return fd >= 0 && GetFileType(windows_detail::handle_of(fd)) == FILE_TYPE_CHAR;
}

} // namespace platform
