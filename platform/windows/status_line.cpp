// status_line.cpp - the width of standard error's console, from its screen
// buffer's window, for the status line (platform/status_line.cpp).
#include "platform/console_backend.h"

#include "platform/windows/console_keys.h"

namespace platform::backend {

using namespace windows_detail;

int stderr_columns() {
    prepare_console_output();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 80;
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? columns : 80;
}

} // namespace platform::backend
