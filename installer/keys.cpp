// keys.cpp - the key reader, the "key waiting" question and the wait for a
// key, a click or a time-out.
//
// Every key goes through the script's OnKey event. The end of the input is
// not a key: where the program must have one (get_key, a wait without
// time-out) it ends the run as a second Ctrl-Break would, with exit code 9,
// so an installer run with nothing on its standard input never hangs.
// Signals noted by the handlers are looked at wherever the reader waits.
#include "installer/events.h"
#include "installer/mouse.h"
#include "installer/screen_ui.h"
#include "platform/keys.h"

namespace installer {

namespace {

// A wait without time-out looks again this often; input and signals end
// each look at once.
constexpr int idle_poll_ms = 1000;

// The milliseconds until more than ticks clock ticks have passed since
// start (at least 1). Input ends the wait earlier, so the whole rest can be
// waited in one go.
int ms_until_timeout(const Installer& s, int32_t start, int32_t ticks) {
    int64_t due_ms = (int64_t(start) + ticks + 1) * 10000 / 182 + 1;
    int64_t left = due_ms - platform::clock_ms(*s.clock);
    return left < 1 ? 1 : left > 1000000000 ? 1000000000 : int(left);
}

} // namespace

bool key_waiting(Installer& s) {
    if (service_signals(s)) return false;
    return platform::keyboard_key_waiting(*s.keyboard);
}

int get_key(Installer& s) {
    for (;;) {
        if (service_signals(s)) return -1;
        flush_screen(s);
        int key = 0;
        platform::KeyRead r = platform::keyboard_read_key(*s.keyboard, &key);
        if (r == platform::KeyRead::interrupted) continue;
        if (r == platform::KeyRead::end_of_input) {
            exit_program(s, exit_break);
            return -1;
        }
        int answer = raise_key(s, key);
        if (s.ending) return -1;
        return (answer & 0xFFFF) == 0xFFFF ? -1 : key;
    }
}

void wait_key_or_click(Installer& s, int32_t timeout) {
    int32_t start = platform::clock_ticks(*s.clock);
    int buttons = 0, column = 0, row = 0;
    mouse_presses(s, 0, &buttons, &column, &row);
    mouse_presses(s, 1, &buttons, &column, &row);
    // The entry that Ctrl-Break leaves in the keyboard buffer (code 0).
    while (key_waiting(s) && s.keyboard->queue[0] == platform::key_extended) {
        --s.keyboard->queue_count;
        for (int i = 0; i < s.keyboard->queue_count; ++i) s.keyboard->queue[i] = s.keyboard->queue[i + 1];
    }
    flush_screen(s);
    while (!key_waiting(s)) {
        if (s.ending) return;
        if (timeout > 0 && platform::clock_ticks(*s.clock) - start > timeout) return;
        if (mouse_presses(s, 0, &buttons, &column, &row) > 0 ||
            mouse_presses(s, 1, &buttons, &column, &row) > 0) {
            mouse_wait_release(s);
            return;
        }
        if (platform::keyboard_ended(*s.keyboard) && timeout <= 0) {
            exit_program(s, exit_break);
            return;
        }
        platform::keyboard_wait(*s.keyboard, *s.clock,
                                timeout > 0 ? ms_until_timeout(s, start, timeout) : idle_poll_ms);
    }
    while (get_key(s) == -1 && !s.ending) {
    }
}

} // namespace installer
