// critical_error.cpp - the installer's answer to failing devices.
//
// The platform's file and disk calls ask the handler installed here when a
// device fails (a write-protected medium, a drive that is not ready, a
// hardware fault), in the middle of whatever the installer was doing, so
// the window is drawn over the screen and taken away again, and the keys go
// through the script's OnKey as every key does. Abort ends the program the
// ordinary way: the call fails, the installer unwinds and shut_down runs.
//
// The platform has no drive letters; the window names the drive of the
// destination when DestDir gives one, else C, the drive a DOS machine ran
// its programs from.
#include "installer/critical_error.h"

#include <cstdio>

#include "archive/ascii.h"
#include "archive/dos_name.h"
#include "installer/events.h"
#include "installer/screen_ui.h"
#include "installer/text_console.h"
#include "platform/device_error.h"

namespace installer {

const char* const device_error_texts[16] = {
    "write protect",   "unknown unit",       "drive not ready", "unknown command",
    "data error (CRC)", "bad request",       "seek error",      "unknown media type",
    "sector not found", "printer out of paper", "write fault",  "read fault",
    "general failure", "reserved",           "reserved",        "invalid disk change",
};

namespace {

constexpr int drive_c = 2;

int destination_drive(const Installer& s) {
    const int number = zok::dos_drive_number(s.settings.destination_prefix);
    return number != 0 ? number - 1 : drive_c;
}

platform::DeviceAnswer answer_device(void* context, const platform::DeviceErrorReport& report) {
    Installer& s = *static_cast<Installer*>(context);
    CriticalAnswer a = critical_error_handler(s, int(report.error), !platform::is_character_device(report.fd),
                                             destination_drive(s));
    switch (a) {
    case CriticalAnswer::ignore: return platform::DeviceAnswer::ignore;
    case CriticalAnswer::retry: return platform::DeviceAnswer::retry;
    case CriticalAnswer::abort:
        // An abort ends the installer as the user breaking it off would.
        exit_program(s, exit_break);
        return platform::DeviceAnswer::abort;
    case CriticalAnswer::fail: break;
    }
    return platform::DeviceAnswer::fail;
}

} // namespace

CriticalAnswer critical_error_handler(Installer& s, int error_code, bool is_disk, int drive) {
    // The window uses the one screen save buffer: it cannot open inside
    // itself (a device error in the OnKey procedure of its own keys).
    if (s.run.quiet_critical_errors || s.ending || s.run.critical_prompt_open) return CriticalAnswer::fail;
    char message[64];
    if (!is_disk)
        snprintf(message, sizeof message, "Device error");
    else
        snprintf(message, sizeof message, "Error: %s on drive %c:", device_error_texts[error_code & 15],
                 char('A' + (drive & 31)));
    return critical_error_prompt(s, message);
}

CriticalAnswer critical_error_prompt(Installer& s, const char* message) {
    s.run.critical_prompt_open = true;
    save_screen(s);
    open_window(s, 10, 12, 70, 15, 15, 4, "Hardware error");
    set_colours(s, 15, 4);
    center_text(s, message);
    put_char(s, '\n');
    center_text(s, "A)bort, R)etry, I)gnore: ");
    CriticalAnswer answer = CriticalAnswer::abort;
    while (!s.ending) {
        int key = get_key(s);
        if (key >= 0 && key < 0x80) key = zok::ascii_upper(char(key));
        if (key == 'A') break;
        if (key == 'R') {
            answer = CriticalAnswer::retry;
            break;
        }
        if (key == 'I') {
            answer = CriticalAnswer::ignore;
            break;
        }
    }
    // Ended meanwhile (EXIT in OnKey, the end of the input, a signal): the
    // window stays on the last screen.
    if (!s.ending) restore_screen(s);
    s.run.critical_prompt_open = false;
    return answer;
}

void install_critical_error_handler(Installer& s) {
    platform::set_device_error_handler(answer_device, &s);
}

} // namespace installer
