// device_error.cpp - the one handler for failing devices, and the one for
// calls that a signal interrupts.
#include "platform/device_error.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

namespace {

DeviceErrorHandler handler = nullptr;
void* handler_context = nullptr;
InterruptionHandler interruption_handler = nullptr;
void* interruption_context = nullptr;

} // namespace

void set_device_error_handler(DeviceErrorHandler h, void* context) {
    handler = h;
    handler_context = context;
}

DeviceAnswer answer_device_error(int error_number, int fd) {
    if (handler == nullptr) return DeviceAnswer::fail;
    DeviceErrorReport report;
    switch (error_number) {
    case EROFS: report.error = DeviceError::write_protect; break;
    case ENOMEDIUM:
    case ENXIO: report.error = DeviceError::drive_not_ready; break;
    case EIO: report.error = DeviceError::general_failure; break;
    default: return DeviceAnswer::fail;
    }
    report.fd = fd;
    // The handler may read keys, which may be interrupted: the call's own
    // error number is no longer looked at after this.
    int saved = errno;
    DeviceAnswer answer = handler(handler_context, report);
    errno = saved;
    return answer;
}

void set_interruption_handler(InterruptionHandler h, void* context) {
    interruption_handler = h;
    interruption_context = context;
}

bool go_on_after_interruption() {
    return interruption_handler == nullptr || interruption_handler(interruption_context);
}

bool is_character_device(int fd) {
    struct stat st;
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace platform
