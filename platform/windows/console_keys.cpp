// console_keys.cpp - key events to PC keys, and the output console's setup.
#include "platform/windows/console_keys.h"

#include "archive/cp437.h"
#include "platform/keys.h"
#include "platform/program_end.h"

namespace platform {
namespace windows_detail {

int key_of_console_event(const KEY_EVENT_RECORD& e) {
    if (!e.bKeyDown) return -1;
    const wchar_t c = e.uChar.UnicodeChar;
    const WORD vk = e.wVirtualKeyCode;
    if (vk == VK_TAB && (e.dwControlKeyState & SHIFT_PRESSED)) return key_shift_tab;
    if (c != 0) {
        if (c < 0x80) return int(c);
        uint8_t byte = 0;
        if (c >= 0xD800 && c <= 0xDFFF) return -1;
        return zok::unicode_to_cp437(uint32_t(c), &byte) && byte >= 0x20 ? int(byte) : -1;
    }
    // A key without a character: the arrows, the editing keys and the
    // function keys have PC scan codes; the shift, control, lock and
    // Windows keys alone are no keys.
    static const uint8_t page_to_down[8] = {73, 81, 79, 71, 75, 72, 77, 80};
    if (vk >= VK_PRIOR && vk <= VK_DOWN) return key_extended + page_to_down[vk - VK_PRIOR];
    if (vk == VK_INSERT) return key_insert;
    if (vk == VK_DELETE) return key_delete;
    if (vk >= VK_F1 && vk <= VK_F10) return key_f1 + (vk - VK_F1);
    return -1;
}

namespace {

UINT saved_output_cp = 0;
DWORD saved_modes[2];
bool saved_mode[2] = {false, false};
bool prepared = false;

void put_back_console_output() {
    if (saved_output_cp != 0) SetConsoleOutputCP(saved_output_cp);
    const DWORD handles[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 2; ++i)
        if (saved_mode[i]) SetConsoleMode(GetStdHandle(handles[i]), saved_modes[i]);
}

} // namespace

void prepare_console_output() {
    if (prepared) return;
    prepared = true;
    const DWORD handles[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    bool any = false;
    for (int i = 0; i < 2; ++i) {
        HANDLE h = GetStdHandle(handles[i]);
        DWORD mode;
        if (!GetConsoleMode(h, &mode)) continue;
        any = true;
        saved_modes[i] = mode;
        saved_mode[i] = true;
        SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    if (!any) return;
    UINT cp = GetConsoleOutputCP();
    if (cp != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) saved_output_cp = cp;
    add_end_step({put_back_console_output, nullptr});
}

} // namespace windows_detail
} // namespace platform
