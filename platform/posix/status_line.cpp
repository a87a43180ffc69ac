// status_line.cpp - the width of standard error's terminal (TIOCGWINSZ),
// for the status line (platform/status_line.cpp).
#include "platform/console_backend.h"

#include <cstring>
#include <sys/ioctl.h>

namespace platform::backend {

int stderr_columns() {
    struct winsize size;
    std::memset(&size, 0, sizeof size);
    if (ioctl(2, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

} // namespace platform::backend
