// terminal_session.cpp - raw mode and mouse reporting for the whole run.
//
// The saved mode and the flags live in static storage because the signal
// path has to reach them; everything the restore does is a tcsetattr and a
// write. The session is an end step of program_end.h: every end puts the
// terminal back, and a stop (SIGTSTP) hands it over until the program is
// continued.
#include "platform/terminal_session.h"

#include "platform/program_end.h"
#include "platform/terminal_keys.h"

#include <csignal>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

struct termios saved_mode;
struct termios raw_mode;
volatile sig_atomic_t raw_on = 0;
volatile sig_atomic_t mouse_on = 0;
bool mouse_wanted = false;
bool have_saved = false;
volatile sig_atomic_t active = 0;
volatile sig_atomic_t lent = 0;  // a child program has the terminal

// Normal tracking (1000) reports presses and releases, button-event tracking
// (1002) also motion while a button is held; 1006 gives SGR reports with
// coordinates beyond 223.
const char mouse_enable[] = "\033[?1000h\033[?1002h\033[?1006h";
const char mouse_disable[] = "\033[?1006l\033[?1002l\033[?1000l";

void write_text(const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(1, text, length);
        if (n <= 0) return;
        text += n;
        length -= size_t(n);
    }
}

void enter_raw() {
    if (tcsetattr(0, TCSANOW, &raw_mode) == 0) raw_on = 1;
    if (mouse_wanted) {
        write_text(mouse_enable, sizeof mouse_enable - 1);
        mouse_on = 1;
    }
}

void leave_raw() {
    if (mouse_on) {
        write_text(mouse_disable, sizeof mouse_disable - 1);
        mouse_on = 0;
    }
    if (raw_on) {
        tcsetattr(0, TCSANOW, &saved_mode);
        raw_on = 0;
    }
}

// The end step: the terminal as it was found; raw again after a stop.
void put_back_session() { leave_raw(); }
void take_up_session() {
    if (active && !lent) enter_raw();
}

} // namespace

bool terminal_size(int* rows, int* columns) {
    struct winsize size;
    memset(&size, 0, sizeof size);
    if (!isatty(1) || ioctl(1, TIOCGWINSZ, &size) != 0) return false;
    *rows = size.ws_row;
    *columns = size.ws_col;
    return true;
}

bool terminal_session_begin(bool mouse) {
    if (!isatty(0) || tcgetattr(0, &saved_mode) != 0) return false;
    have_saved = true;
    raw_mode = saved_mode;
    make_raw_key_mode(&raw_mode);
    // Ctrl-C, Ctrl-\ and Ctrl-Z stay signals.
    raw_mode.c_lflag |= ISIG;
    mouse_wanted = mouse && isatty(1);
    enter_raw();
    active = raw_on;
    if (active) add_end_step({put_back_session, take_up_session});
    return raw_on != 0;
}

bool terminal_session_mouse() { return mouse_on != 0; }

int terminal_session_erase_char() {
    if (!have_saved) return -1;
    int erase = saved_mode.c_cc[VERASE];
    return erase == _POSIX_VDISABLE || erase == 0 ? -1 : erase;
}

void terminal_session_end() {
    active = 0;
    leave_raw();
    remove_end_step(put_back_session);
}

void terminal_session_suspend() {
    if (!active) return;
    lent = 1;
    leave_raw();
    // The cursor the child expects, whatever the program's screen showed.
    write_text("\033[0m\033[?25h", 10);
}

void terminal_session_resume() {
    lent = 0;
    if (active) enter_raw();
}

} // namespace platform
