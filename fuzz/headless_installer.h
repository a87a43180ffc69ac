// headless_installer.h - the installer's state on the headless screen, as
// the installer fuzz targets start it, and the bounds it must keep.
//
// Time is simulated (every wait ends at once), the keys come from memory
// (their end ends every wait for a key, exit code 9), programs are never
// started, and a budget of lines ends the script's own endless loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "installer/mouse.h"
#include "installer/program.h"
#include "installer/screen_ui.h"
#include "installer/settings.h"
#include "installer/state.h"

namespace fuzz_support {

constexpr int64_t line_budget = 20000;

inline void check(bool condition) {
    if (!condition) abort();
}

struct HeadlessInstaller {
    platform::Screen screen;
    platform::Keyboard keyboard;
    platform::Clock clock;
    installer::Installer s;
};

// The one state of the target, fresh: a monochrome display or not, a mouse
// or not, the keys given.
inline installer::Installer& start_installer(bool monochrome, bool mouse, const uint8_t* keys,
                                             size_t key_count) {
    static HeadlessInstaller h;
    platform::screen_open_headless(h.screen);
    if (monochrome) platform::screen_set_video_mode(h.screen, platform::video_mode_mono);
    platform::keyboard_open_memory(h.keyboard, keys, key_count);
    h.keyboard.mouse_driver = mouse;
    platform::clock_start(h.clock, true);
    installer::Installer& s = h.s;
    installer::installer_init(s, &h.screen, &h.keyboard, &h.clock);
    s.programs_allowed = false;
    s.step_budget = line_budget;
    installer::init_video(s);
    installer::mouse_init(s);
    installer::allocate_work_memory(s);
    installer::add_include_mask(s, "*.*");
    return s;
}

// The screen's cursor and window lie on the screen.
inline void check_screen(const platform::Screen& screen) {
    check(screen.cursor_row >= 0 && screen.cursor_row < platform::screen_rows);
    check(screen.cursor_column >= 0 && screen.cursor_column < platform::screen_columns);
    check(screen.window.top >= 0 && screen.window.bottom < platform::screen_rows &&
          screen.window.top <= screen.window.bottom);
    check(screen.window.left >= 0 && screen.window.right < platform::screen_columns &&
          screen.window.left <= screen.window.right);
}

} // namespace fuzz_support
