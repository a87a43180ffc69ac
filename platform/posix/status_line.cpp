// status_line.cpp - standard error as the status line's terminal: isatty,
// its width from TIOCGWINSZ, and write.
#include "platform/status_line_backend.h"

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::backend {

bool stderr_is_terminal() { return isatty(2) != 0; }

int stderr_columns() {
    struct winsize size;
    std::memset(&size, 0, sizeof size);
    if (ioctl(2, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

// A terminal takes control sequences as it is.
void stderr_prepare() {}

void stderr_write(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(2, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= size_t(n);
    }
}

} // namespace platform::backend
