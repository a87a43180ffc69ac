// clock.cpp - the system's tick count, and waits that a request to end cuts
// short.
//
// GetTickCount64 is monotonic and needs no thread library; a wait waits on
// the event of a deferred request to end (console_keys.h), so a Ctrl-C
// reaches the waiting code at once instead of after the whole wait.
#include "platform/clock_backend.h"

#include "platform/windows/console_keys.h"

namespace platform::backend {

int64_t monotonic_ms() { return int64_t(GetTickCount64()); }

bool sleep_ms(int64_t ms) {
    DWORD wait = ms > 0x7FFFFFFF ? 0x7FFFFFFF : DWORD(ms);
    return WaitForSingleObject(windows_detail::ending_request_event(), wait) != WAIT_OBJECT_0;
}

} // namespace platform::backend
