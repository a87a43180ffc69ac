// terminal_session.cpp - the console of a full-screen program for the whole
// run: its input modes, the mouse, and handing it to a child program.
//
// The console's input goes raw for the session: no line input and no echo,
// while Ctrl-C stays a request to end (the console's processed input hands
// it to the control handler, program_end.cpp), as a POSIX terminal keeps its
// signal keys. Mouse input comes as console events when mouse is set, with
// quick edit off so that a click is the program's, not a selection. The
// console needs no erase character: Backspace is the key 8.
#include "platform/terminal_session.h"

#include "platform/program_end.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/wide.h"

namespace platform {

using namespace windows_detail;

namespace {

DWORD saved_mode = 0;
bool have_saved = false;
volatile LONG raw_on = 0;
bool mouse_wanted = false;
bool mouse_on = false;
bool active = false;

void enter_raw() {
    DWORD mode = ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS;
    if (mouse_wanted) mode |= ENABLE_MOUSE_INPUT;
    if (SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), mode)) {
        raw_on = 1;
        mouse_on = mouse_wanted;
    }
}

void leave_raw() {
    if (raw_on == 0) return;
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), saved_mode);
    raw_on = 0;
    mouse_on = false;
}

void put_back_session() { leave_raw(); }

bool screen_info(CONSOLE_SCREEN_BUFFER_INFO* info) {
    return GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), info) != 0;
}

} // namespace

bool terminal_size(int* rows, int* columns) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!screen_info(&info)) return false;
    *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    *columns = info.srWindow.Right - info.srWindow.Left + 1;
    return true;
}

bool terminal_cursor(int* row, int* column) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!screen_info(&info)) return false;
    *row = info.dwCursorPosition.Y - info.srWindow.Top;
    *column = info.dwCursorPosition.X - info.srWindow.Left;
    return *row >= 0 && *column >= 0;
}

bool terminal_uses_utf8() {
    prepare_console_output();
    return GetConsoleOutputCP() == CP_UTF8;
}

bool terminal_session_begin(bool mouse) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (!GetConsoleMode(in, &saved_mode)) return false;
    have_saved = true;
    mouse_wanted = mouse && is_console(1);
    enter_raw();
    active = raw_on != 0;
    if (active) add_end_step({put_back_session, nullptr});
    return active;
}

bool terminal_session_mouse() { return mouse_on; }

int terminal_session_erase_char() { return -1; }

void terminal_session_end() {
    active = false;
    leave_raw();
    remove_end_step(put_back_session);
}

void terminal_session_suspend() {
    if (!active) return;
    leave_raw();
    // The cursor the child expects, whatever the program's screen showed.
    DWORD n;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "\033[0m\033[?25h", 10, &n, nullptr);
}

void terminal_session_resume() {
    if (active) enter_raw();
}

} // namespace platform
