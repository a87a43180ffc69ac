// installer_fixture.h - runs installation scripts on the headless screen
// with keys from memory and simulated time, and reads the screen back in
// the 1-based coordinates the scripts use.
#pragma once

#include <memory>
#include <string>

#include "installer/events.h"
#include "installer/interpreter.h"
#include "installer/mouse.h"
#include "installer/program.h"
#include "installer/screen_ui.h"
#include "installer/state.h"
#include "installer/variables.h"

namespace installer_test {

// Key bytes as a key file holds them: a 0 byte and a scan code make an
// extended key.
inline std::string ext(int scan) { return std::string(1, '\0') + char(scan); }
inline const std::string up = ext(72), down = ext(80), left = ext(75), right = ext(77),
                         home = ext(71), end_key = ext(79), insert = ext(82), del = ext(83);
inline const std::string esc = "\x1b", enter = "\r";
// A mouse report: x and y are 1-based screen cells.
inline std::string click(int x, int y, int button = 0) {
    std::string at = std::to_string(button) + ";" + std::to_string(x) + ";" + std::to_string(y);
    return "\x1b[<" + at + "M\x1b[<" + at + "m";
}

struct ScriptRun {
    platform::Screen screen;
    platform::Keyboard keyboard;
    platform::Clock clock;
    installer::Installer s;
    std::string keys;

    explicit ScriptRun(const std::string& key_bytes = "", bool colour = true, bool mouse = true)
        : keys(key_bytes) {
        platform::screen_open_headless(screen);
        if (!colour) platform::screen_set_video_mode(screen, platform::video_mode_mono);
        platform::keyboard_open_memory(keyboard, reinterpret_cast<const uint8_t*>(keys.data()),
                                       keys.size());
        keyboard.mouse_driver = mouse;
        platform::clock_start(clock, true);
        installer::installer_init(s, &screen, &keyboard, &clock);
        s.programs_allowed = false;
        installer::init_video(s);
        installer::mouse_init(s);
        installer::allocate_work_memory(s);
    }
    ~ScriptRun() { installer::free_work_memory(s); }
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    void script(const std::string& text) {
        installer::run_script(s, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }

    std::string var(const std::string& name) const {
        const char* v = installer::find_variable(s, name.c_str());
        return v ? v : "<unset>";
    }

    // Characters of row y from column x1 to x2 (1-based, both included).
    std::string row(int y, int x1 = 1, int x2 = 80) const {
        std::string text;
        for (int x = x1; x <= x2; ++x) text += char(platform::screen_char_at(screen, y - 1, x - 1));
        return text;
    }
    uint8_t ch(int x, int y) const { return platform::screen_char_at(screen, y - 1, x - 1); }
    uint8_t attr(int x, int y) const { return platform::screen_attribute_at(screen, y - 1, x - 1); }
    int32_t ticks() const { return platform::clock_ticks(clock); }
};

} // namespace installer_test
