// status_line.cpp - the status line on standard error: carriage return,
// the text, and "erase to the end of the line" (ESC [ K), which every
// terminal of the last decades knows.
#include "platform/status_line.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/program_end.h"

namespace platform {

namespace {

volatile sig_atomic_t on_show = 0;
const char erase[] = "\r\x1b[K";

void write_all(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(2, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= size_t(n);
    }
}

} // namespace

int status_line_columns() {
    if (isatty(2) == 0) return 0;
    // A terminal that says it knows no control sequences gets no line.
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) return 0;
    struct winsize size;
    std::memset(&size, 0, sizeof size);
    if (ioctl(2, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

void status_line_show(const char* text, size_t size) {
    if (isatty(2) == 0) return;
    if (on_show == 0) add_end_step({status_line_clear, nullptr});
    // One write, so the line never shows half drawn.
    char line[1024];
    size_t prefix = sizeof erase - 1;
    if (size > sizeof line - prefix) size = sizeof line - prefix;
    std::memcpy(line, erase, prefix);
    std::memcpy(line + prefix, text, size);
    write_all(line, prefix + size);
    on_show = 1;
}

void status_line_clear() {
    if (on_show == 0) return;
    on_show = 0;
    write_all(erase, sizeof erase - 1);
}

} // namespace platform
