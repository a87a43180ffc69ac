// mouse.cpp - the mouse services over the decoded mouse state.
#include "installer/mouse.h"

#include "installer/events.h"

namespace installer {

namespace {

// How long a wait for the release sleeps between looks at the input.
constexpr int release_poll_ms = 20;

} // namespace

void mouse_init(Installer& s) {
    s.mouse.pointer_shown = false;
    s.mouse.mouse_present = s.keyboard->mouse_driver;
}

void mouse_show(Installer& s) {
    if (s.mouse.mouse_present) s.mouse.pointer_shown = true;
}

void mouse_hide(Installer& s) {
    if (s.mouse.mouse_present && s.mouse.pointer_shown) s.mouse.pointer_shown = false;
}

int mouse_status(Installer& s, int* column, int* row) {
    if (!s.mouse.mouse_present) return 0;
    *column = s.keyboard->mouse.column;
    *row = s.keyboard->mouse.row;
    return s.keyboard->mouse.buttons;
}

int mouse_presses(Installer& s, int button, int* buttons, int* column, int* row) {
    if (!s.mouse.mouse_present || button < 0 || button > 1) return 0;
    platform::MouseTrack& m = s.keyboard->mouse;
    *buttons = m.buttons;
    *column = m.press_column[button];
    *row = m.press_row[button];
    return platform::keyboard_take_presses(*s.keyboard, button);
}

void mouse_wait_release(Installer& s) {
    int column = 0;
    int row = 0;
    while (mouse_status(s, &column, &row) != 0) {
        if (service_signals(s)) return;
        if (platform::keyboard_take_event(*s.keyboard)) continue;
        // A full queue of keys cannot take more input; the buttons are then
        // taken as released rather than waiting for ever.
        if (s.keyboard->queue_count >= platform::keyboard_queue_size) return;
        platform::keyboard_wait(*s.keyboard, *s.clock, release_poll_ms);
    }
}

} // namespace installer
