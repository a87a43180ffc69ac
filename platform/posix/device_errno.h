// device_errno.h - the errno value a device error is given by the fault
// seam's injected failures on POSIX.
#pragma once

#include "platform/device_error.h"
#include "platform/fault_seam.h"

namespace platform {

int errno_of(DeviceError error);

// The errno value of the device error the fault seam fails a call with.
inline int fault_errno() { return errno_of(fault_device_error()); }

// The error number a call of this kind fails with in a test build's fault
// seam, else 0.
inline int injected_device_error(FaultCall call) {
    return fault_for(call) == FaultAction::device_error ? fault_errno() : 0;
}

} // namespace platform
