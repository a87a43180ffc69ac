// system.cpp - the running program's own file, the user's folders, the
// environment and the processors, on Windows.
//
// The environment is read through the wide API and handed over as UTF-8,
// so a path with any character reaches the program as it is. A value stays
// valid for a few later reads (a small ring of buffers): no caller keeps
// more than two at once.
#include "platform/system.h"

#include "platform/windows/wide.h"

#include <cstring>

namespace platform {

using namespace windows_detail;

namespace {

constexpr int value_slots = 8;
constexpr size_t value_capacity = 4096;
char values[value_slots][value_capacity];
int next_slot = 0;

} // namespace

bool own_path(const char*, char* buffer, size_t capacity) {
    WidePath path;
    DWORD n = GetModuleFileNameW(nullptr, path.text, wide_path_capacity);
    if (n == 0 || n >= wide_path_capacity || capacity == 0) return false;
    int used = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.text, int(n), buffer,
                                   int(capacity - 1), nullptr, nullptr);
    if (used <= 0) return false;
    buffer[used] = '\0';
    return true;
}

const char* environment_value(const char* name) {
    WidePath wide_name;
    wchar_t value[value_capacity];
    if (!wide_path(name, &wide_name)) return nullptr;
    DWORD n = GetEnvironmentVariableW(wide_name.text, value, value_capacity);
    if (n == 0 || n >= value_capacity) return nullptr;
    char* slot = values[next_slot];
    int used = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value, int(n), slot,
                                   int(value_capacity - 1), nullptr, nullptr);
    if (used <= 0) return nullptr;
    slot[used] = '\0';
    next_slot = (next_slot + 1) % value_slots;
    return slot;
}

const char* home_directory() { return environment_value("USERPROFILE"); }

} // namespace platform
