// user_folders.cpp - where a user's configuration and state live on
// Windows (the roaming and the local application data folders), and the
// machine's (the program data folder).
#include "platform/system.h"

#include "platform/windows/wide.h"

namespace platform {

using namespace windows_detail;

namespace {

constexpr size_t value_capacity = 4096;

bool variable(const wchar_t* name, std::string* out) {
    wchar_t buffer[value_capacity];
    DWORD n = GetEnvironmentVariableW(name, buffer, value_capacity);
    if (n == 0 || n >= value_capacity) return false;
    return to_utf8(buffer, n, out);
}

bool folder_of(const wchar_t* name, const char* below, std::string* out) {
    std::string base;
    if (!variable(name, &base) || base.empty()) return false;
    *out = base + below;
    return true;
}

} // namespace

bool user_config_directory(std::string* out) { return folder_of(L"APPDATA", "", out); }

bool user_state_directory(std::string* out) { return folder_of(L"LOCALAPPDATA", "", out); }

// The machine's configuration: %ProgramData%.
std::vector<std::string> system_config_directories() {
    std::string folder;
    if (!folder_of(L"ProgramData", "", &folder)) return {};
    return {folder};
}

} // namespace platform
