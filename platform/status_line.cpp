// status_line.cpp - the status line on standard error: carriage return,
// the text, and "erase to the end of the line" (ESC [ K), which every
// terminal of the last decades knows. Standard error itself is the
// backend's (console_backend.h).
#include "platform/status_line.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/program_end.h"
#include "platform/console_backend.h"

namespace platform {

namespace {

volatile sig_atomic_t on_show = 0;
const char erase[] = "\r\x1b[K";

} // namespace

int status_line_columns() {
    if (!backend::stderr_is_terminal()) return 0;
    // A terminal that says it knows no control sequences gets no line.
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) return 0;
    return backend::stderr_columns();
}

void status_line_show(const char* text, size_t size) {
    if (!backend::stderr_is_terminal()) return;
    backend::prepare_output();
    if (on_show == 0) add_end_step({status_line_clear, nullptr});
    // One write, so the line never shows half drawn.
    char line[1024];
    size_t prefix = sizeof erase - 1;
    if (size > sizeof line - prefix) size = sizeof line - prefix;
    std::memcpy(line, erase, prefix);
    std::memcpy(line + prefix, text, size);
    backend::stderr_write(line, prefix + size);
    on_show = 1;
}

void status_line_clear() {
    if (on_show == 0) return;
    on_show = 0;
    backend::stderr_write(erase, sizeof erase - 1);
}

} // namespace platform
