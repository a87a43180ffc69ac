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

#include "fuzz/headless_installer.h"
#include "installer/interpreter.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    uint8_t switches = data[0];
    size_t script_length = size_t(data[1]) | (size_t(data[2]) << 8);
    if (script_length > size - 3) script_length = size - 3;
    const uint8_t* script = data + 3;
    const uint8_t* keys = script + script_length;
    size_t key_length = size - 3 - script_length;

    installer::Installer& s =
        fuzz_support::start_installer((switches & 1) != 0, (switches & 2) == 0, keys, key_length);
    installer::run_script(s, script, script_length);

    fuzz_support::check_screen(*s.screen);
    check(s.calls.depth >= 0 && s.calls.depth <= installer::call_stack_capacity);
    check(s.variables.count <= installer::max_variables);
    check(s.settings.bar_width == 0 || (s.settings.bar_width >= 16 && s.settings.bar_width <= 76));

    installer::shut_down(s, installer::shut_down_free_memory | installer::shut_down_close_files);
    return 0;
}
