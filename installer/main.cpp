// main.cpp - start-up and exit of the installer `zokinst`.
//
// The installer runs full-screen on the terminal when both standard input
// and standard output are one, and headless otherwise: nothing is drawn on
// standard output, keys come from standard input, and the final screen can
// be written to the file named by ZOK_SCREEN_DUMP. Whatever ends the run
// (the end of the script, EXIT, an error, the end of the input, a signal)
// unwinds to here, where shut_down, the terminal's restore and the screen
// dump happen once, in this order, before the exit code is returned.
#include <cstdio>
#include <initializer_list>

#include "installer/critical_error.h"
#include "installer/events.h"
#include "installer/installation.h"
#include "installer/mouse.h"
#include "installer/program.h"
#include "installer/screen_ui.h"
#include "installer/settings.h"
#include "installer/text_console.h"
#include "installer/variables.h"
#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/system.h"
#include "platform/terminal_session.h"

namespace {

using namespace installer;

// Signals are only noted and handled where the program reads keys or
// waits, and between script lines: Ctrl-Break (an interrupt) runs the
// script's OnKey, the others end the run through the ordinary exit, so the
// file being written is deleted, the terminal restored and the screen
// dumped.
void defer_signals() {
    using platform::Signal;
    for (Signal sig : {Signal::interrupt, Signal::terminate, Signal::hang_up, Signal::quit})
        platform::set_signal_policy(sig, platform::SignalPolicy::defer);
}

// The terminal's or the headless screen and keyboard. False (with the
// message shown) when the terminal is too small.
bool open_backend(platform::Screen& screen, platform::Keyboard& keyboard) {
    bool mouse_wanted = platform::environment_value("ZOK_NOMOUSE") == nullptr;
    if (!platform::console_input_is_terminal() || !platform::console_output_is_terminal()) {
        platform::screen_open_headless(screen);
        if (platform::environment_value("NO_COLOR") != nullptr)
            platform::screen_set_video_mode(screen, platform::video_mode_mono);
        platform::keyboard_open_stream(keyboard, 0);
        keyboard.mouse_driver = mouse_wanted;
        return true;
    }
    int rows = 0, columns = 0;
    if (platform::terminal_size(&rows, &columns) &&
        (rows < platform::screen_rows || columns < platform::screen_columns)) {
        std::fprintf(stderr,
                     "zokinst: the installer needs a terminal of at least 80 x 25 characters; "
                     "this one has %d x %d\n",
                     columns, rows);
        return false;
    }
    platform::screen_open_terminal(screen);
    platform::terminal_session_begin(mouse_wanted);
    platform::keyboard_open_terminal(keyboard, screen.view.row_offset,
                                     platform::terminal_session_erase_char(), screen.view.utf8);
    keyboard.mouse_driver = platform::terminal_session_mouse();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    static platform::Screen screen;
    static platform::Keyboard keyboard;
    static platform::Clock clock;
    static Installer s;
    static char own_path[path_capacity];

    defer_signals();
    if (!open_backend(screen, keyboard)) return exit_terminal_too_small;
    platform::clock_start(clock, false);
    installer_init(s, &screen, &keyboard, &clock);

    init_video(s);
    set_cursor_type(s, platform::CursorShape::hidden);
    mouse_init(s);
    allocate_work_memory(s);
    // Ctrl-Break is the deferred interrupt (above); failing devices ask the
    // user from here on.
    install_critical_error_handler(s);
    if (!s.ending) {
        if (!platform::own_path(argc > 0 ? argv[0] : nullptr, own_path, sizeof own_path))
            own_path[0] = '\0';
        // The own path keeps its letter case: upper case would name another
        // file here.
        set_variable(s, "ArcName", own_path);
        std::snprintf(s.events.archive_name, sizeof s.events.archive_name, "%s", own_path);
        add_include_mask(s, "*.*");
        s.settings.default_include_pending = true;
    }
    if (!s.ending) run_installation(s, own_path);

    int code = s.ending ? s.exit_code : exit_completed;
    shut_down(s, s.ending ? shut_down_free_memory | shut_down_close_files : shut_down_free_memory);
    bool terminal = screen.backend == platform::ScreenBackend::terminal;
    platform::screen_close(screen);
    platform::terminal_session_end();
    // The shell's prompt goes on the free row below the last screen.
    if (terminal) platform::console_print("\r\n");
    const char* dump = platform::environment_value("ZOK_SCREEN_DUMP");
    if (dump != nullptr && !platform::screen_write_dump(screen, dump))
        std::fprintf(stderr, "zokinst: cannot write the screen to %s\n", dump);
    return code;
}
