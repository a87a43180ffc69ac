// critical_error.h - the "Hardware error" window: what the installer asks
// when a device fails under one of its file or disk calls.
#pragma once

#include "installer/state.h"

namespace installer {

// The answers, as the PC's disk services took them.
enum class CriticalAnswer : int { ignore = 0, retry = 1, abort = 2, fail = 3 };

// The texts of the device error codes 0 to 15.
extern const char* const device_error_texts[16];

// The answer to a device error: fail at once while quiet_critical_errors is
// set (and while the program is ending or the window is already open);
// otherwise the window, with "Device error" for a device that is not a
// disk, else "Error: <text> on drive <letter>:". drive 0 is A.
CriticalAnswer critical_error_handler(Installer& s, int error_code, bool is_disk, int drive);

// The window itself: the message in white on red under the title
// "Hardware error", and "A)bort, R)etry, I)gnore: " below it; keys are read
// through OnKey until one of A, R and I (either case) comes. The screen, the
// text window and the cursor are as before afterwards. The end of the
// input, or the program ending meanwhile, answers abort.
CriticalAnswer critical_error_prompt(Installer& s, const char* message);

// Makes critical_error_handler the platform's device error handler. An
// abort ends the installer as a second Ctrl-Break does (exit code 9).
void install_critical_error_handler(Installer& s);

} // namespace installer
