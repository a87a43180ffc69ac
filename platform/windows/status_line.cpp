// status_line.cpp - the status line on standard error when it is a console:
// carriage return, the text, and ESC [ K, which the console's VT processing
// (switched on for the run) erases with.
#include "platform/status_line.h"

#include <cstdlib>
#include <cstring>

#include "platform/program_end.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/wide.h"

namespace platform {

using namespace windows_detail;

namespace {

volatile LONG on_show = 0;
const char erase[] = "\r\x1b[K";

void write_all(const char* data, size_t size) {
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), data, DWORD(size), &n, nullptr);
}

} // namespace

int status_line_columns() {
    if (!is_console(2)) return 0;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) return 0;
    prepare_console_output();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 80;
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? columns : 80;
}

void status_line_show(const char* text, size_t size) {
    if (!is_console(2)) return;
    prepare_console_output();
    if (on_show == 0) add_end_step({status_line_clear, nullptr});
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
