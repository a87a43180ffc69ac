// device_error.cpp - the one handler for failing devices, and the one for
// calls that a signal interrupts. Which error numbers are device errors is
// the backend's (device.cpp).
#include "platform/device_error.h"

#include <cerrno>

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
    DeviceError error;
    if (!device_error_of(error_number, &error)) return DeviceAnswer::fail;
    return answer_device(error, fd);
}

DeviceAnswer answer_device(DeviceError error, int fd) {
    if (handler == nullptr) return DeviceAnswer::fail;
    DeviceErrorReport report;
    report.error = error;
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

} // namespace platform
