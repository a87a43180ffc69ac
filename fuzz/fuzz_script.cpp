// fuzz_script.cpp - runs an arbitrary installation script with arbitrary
// keys (and mouse reports) on the headless screen.
//
// Input: one byte of switches (bit 0 a monochrome display, bit 1 no mouse),
// the script's length as 16 bits little-endian, the script, then the key
// bytes as a key file holds them. Time is simulated, so every DELAY, SOUND
// and message box ends at once; the end of the keys ends every wait for a
// key (exit code 9); and a budget of lines ends the script's own endless
// loops. Programs are never started. Afterwards the state must still be
// in its bounds: the cursor and the window on the screen, the call stack
// and the variable table within their sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "installer/interpreter.h"
#include "installer/mouse.h"
#include "installer/program.h"
#include "installer/screen_ui.h"
#include "installer/settings.h"
#include "installer/state.h"

namespace {

constexpr int64_t line_budget = 20000;

void check(bool condition) {
    if (!condition) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static platform::Screen screen;
    static platform::Keyboard keyboard;
    static platform::Clock clock;
    static installer::Installer s;

    uint8_t switches = data[0];
    size_t script_length = size_t(data[1]) | (size_t(data[2]) << 8);
    if (script_length > size - 3) script_length = size - 3;
    const uint8_t* script = data + 3;
    const uint8_t* keys = script + script_length;
    size_t key_length = size - 3 - script_length;

    platform::screen_open_headless(screen);
    if (switches & 1) platform::screen_set_video_mode(screen, platform::video_mode_mono);
    platform::keyboard_open_memory(keyboard, keys, key_length);
    keyboard.mouse_driver = (switches & 2) == 0;
    platform::clock_start(clock, true);
    installer::installer_init(s, &screen, &keyboard, &clock);
    s.programs_allowed = false;
    s.step_budget = line_budget;
    installer::init_video(s);
    installer::mouse_init(s);
    installer::allocate_work_memory(s);
    installer::add_include_mask(s, "*.*");
    installer::run_script(s, script, script_length);

    check(screen.cursor_row >= 0 && screen.cursor_row < platform::screen_rows);
    check(screen.cursor_column >= 0 && screen.cursor_column < platform::screen_columns);
    check(screen.window.top >= 0 && screen.window.bottom < platform::screen_rows &&
          screen.window.top <= screen.window.bottom);
    check(screen.window.left >= 0 && screen.window.right < platform::screen_columns &&
          screen.window.left <= screen.window.right);
    check(s.calls.depth >= 0 && s.calls.depth <= installer::call_stack_capacity);
    check(s.variables.count <= installer::max_variables);
    check(s.settings.bar_width == 0 || (s.settings.bar_width >= 16 && s.settings.bar_width <= 76));
    check(!s.ending || (s.exit_code >= 0 && s.exit_code <= 255));

    installer::shut_down(s, installer::shut_down_free_memory | installer::shut_down_close_files);
    return 0;
}
