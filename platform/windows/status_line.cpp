// status_line.cpp - standard error as the status line's console: its width
// from the screen buffer's window, and the console's VT processing
// (switched on for the run), which erases with ESC [ K.
#include "platform/status_line_backend.h"

#include "platform/windows/console_keys.h"
#include "platform/windows/wide.h"

namespace platform::backend {

using namespace windows_detail;

bool stderr_is_terminal() { return is_console(2); }

int stderr_columns() {
    prepare_console_output();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 80;
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? columns : 80;
}

void stderr_prepare() { prepare_console_output(); }

void stderr_write(const char* data, size_t size) {
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), data, DWORD(size), &n, nullptr);
}

} // namespace platform::backend
