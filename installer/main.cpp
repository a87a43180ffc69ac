// main.cpp - start-up and exit of the installer `zokinst`.
//
// The installer runs full-screen on the terminal when both standard input
// and standard output are one, and headless otherwise: nothing is drawn on
// standard output, keys come from standard input, and the final screen can
// be written to the file named by ZOK_SCREEN_DUMP. Whatever ends the run
// (the end of the script, EXIT, an error, the end of the input, a signal)
// unwinds to here, where shut_down, the terminal's restore and the screen
// dump happen once, in this order, before the exit code is returned. The
// stub on its own, with no archive behind it, draws nothing: it says what
// it is on standard error and ends with 2. So does a terminal that is too
// small, with its own message; both are known before anything is drawn.
#include <cstdio>
#include <cstring>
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

// The stub as it is built, with no archive behind it: it says what it is
// and how an installer is made, since there is nothing to install.
const char bare_stub_text[] =
    "zokinst: this is the installer stub of the ZOK tools; no archive is appended\n"
    "to it, so there is nothing to install. An installer is this stub with an\n"
    "archive behind it whose comment is the installation script. Make one with\n"
    "  zok a -inst -z script.txt setup.exe FILES\n";

int bare_stub(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zokinst " ZOK_VERSION "\n");
        return exit_completed;
    }
    platform::console_print_error(bare_stub_text);
    return exit_nothing_to_install;
}

// What the start-up found out about the terminal; it tells the user only
// once it knows that there is an installer to run.
struct Backend {
    bool too_small;   // a terminal smaller than the screen: nothing is shown
    int rows, columns;
    const char* headless_because;  // the stream that is no terminal, for a
                                   // person at the other one; null: none
};

// The terminal's or the headless screen and keyboard. A terminal that is
// too small gets the headless screen until the run ends with its message.
Backend open_backend(platform::Screen& screen, platform::Keyboard& keyboard) {
    Backend b = {false, 0, 0, nullptr};
    bool mouse_wanted = platform::environment_value("ZOK_NOMOUSE") == nullptr;
    const bool input = platform::console_input_is_terminal();
    const bool output = platform::console_output_is_terminal();
    if (input && output && platform::terminal_size(&b.rows, &b.columns))
        b.too_small = b.rows < platform::screen_rows || b.columns < platform::screen_columns;
    if (!input || !output || b.too_small) {
        if ((input || output) && !b.too_small && platform::console_error_is_terminal())
            b.headless_because = output ? "input" : "output";
        platform::screen_open_headless(screen);
        if (platform::environment_value("NO_COLOR") != nullptr)
            platform::screen_set_video_mode(screen, platform::video_mode_mono);
        platform::keyboard_open_stream(keyboard, 0);
        keyboard.mouse_driver = mouse_wanted;
        return b;
    }
    platform::screen_open_terminal(screen);
    platform::terminal_session_begin(mouse_wanted);
    platform::keyboard_open_terminal(keyboard, screen.view.row_offset,
                                     platform::terminal_session_erase_char(), screen.view.utf8);
    keyboard.mouse_driver = platform::terminal_session_mouse();
    return b;
}

} // namespace

int main(int argc, char** argv) {
    static platform::Screen screen;
    static platform::Keyboard keyboard;
    static platform::Clock clock;
    static Installer s;
    static char own_path[path_capacity];

    if (!platform::own_path(argc > 0 ? argv[0] : nullptr, own_path, sizeof own_path))
        own_path[0] = '\0';

    defer_signals();
    const Backend backend = open_backend(screen, keyboard);
    platform::clock_start(clock, false);
    installer_init(s, &screen, &keyboard, &clock);

    init_video(s);
    set_cursor_type(s, platform::CursorShape::hidden);
    mouse_init(s);
    allocate_work_memory(s);
    // Ctrl-Break is the deferred interrupt (above); failing devices ask the
    // user from here on, unless no window could be seen.
    if (!backend.too_small) install_critical_error_handler(s);
    install_interruption_handler(s);
    if (!s.ending) {
        // The own path keeps its letter case: upper case would name another
        // file here.
        set_variable(s, "ArcName", own_path);
        std::snprintf(s.events.archive_name, sizeof s.events.archive_name, "%s", own_path);
        add_include_mask(s, "*.*");
        s.settings.default_include_pending = true;
    }
    // Nothing has been shown yet: the stub with nothing appended and a
    // terminal too small end here with what they have to say.
    const OwnArchive own = s.ending ? OwnArchive::failed : open_own_archive(s, own_path);
    if (own == OwnArchive::none || backend.too_small) {
        platform::terminal_session_end();
        if (own == OwnArchive::none) return bare_stub(argc, argv);
        std::fprintf(stderr,
                     "zokinst: the installer needs a terminal of at least 80 x 25 characters; "
                     "this one has %d x %d\n",
                     backend.columns, backend.rows);
        return exit_terminal_too_small;
    }
    if (backend.headless_because != nullptr)
        std::fprintf(stderr,
                     "zokinst: standard %s is not a terminal, so the installer runs without a "
                     "screen; ZOK_SCREEN_DUMP=FILE writes its last screen to FILE\n",
                     backend.headless_because);
    if (own == OwnArchive::found) install_archive(s);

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
