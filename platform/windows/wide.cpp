// wide.cpp - UTF-8 and UTF-16, handles and errors of the Windows backend.
#include "platform/windows/wide.h"

#include "platform/device_error.h"

#include <cstring>

namespace platform {
namespace windows_detail {

namespace {

// Converts UTF-8 text into at (room units, the zero included), '/' made
// '\'; the units written without the zero, or -1.
long utf8_into(const char* text, wchar_t* at, size_t room) {
    if (room == 0) return -1;
    if (text[0] == '\0') {
        at[0] = 0;
        return 0;
    }
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, at, int(room));
    if (n <= 0) return -1;
    for (int i = 0; i < n; ++i)
        if (at[i] == L'/') at[i] = L'\\';
    return n - 1;
}

} // namespace

bool wide_path(const char* path, WidePath* out) {
    long n = utf8_into(path, out->text, wide_path_capacity);
    out->length = n < 0 ? 0 : size_t(n);
    return n >= 0;
}

bool wide_path_append(WidePath* path, const char* name) {
    return wide_path_append(path, name, strlen(name));
}

bool wide_path_append(WidePath* path, const char* name, size_t length) {
    size_t at = path->length;
    if (at > 0 && path->text[at - 1] != L'\\' && path->text[at - 1] != L'/') ++at;
    if (length == 0) return at < wide_path_capacity;
    if (length >= wide_path_capacity || at >= wide_path_capacity) return false;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, int(length), path->text + at,
                                int(wide_path_capacity - 1 - at));
    if (n <= 0) {
        path->text[path->length] = 0;
        return false;
    }
    if (at > path->length) path->text[path->length] = L'\\';
    for (size_t i = at; i < at + size_t(n); ++i)
        if (path->text[i] == L'/') path->text[i] = L'\\';
    path->length = at + size_t(n);
    path->text[path->length] = 0;
    return true;
}

bool wide_path_of_handle(HANDLE h, WidePath* out) {
    DWORD n = GetFinalPathNameByHandleW(h, out->text, wide_path_capacity, FILE_NAME_NORMALIZED);
    if (n == 0 || n >= wide_path_capacity) return false;
    out->length = n;
    return true;
}

IoStatus status_from_error(DWORD error) {
    struct Meaning {
        uint16_t error;
        IoStatus status;
    };
    static const Meaning meanings[] = {
        {ERROR_FILE_NOT_FOUND, IoStatus::not_found},
        {ERROR_PATH_NOT_FOUND, IoStatus::not_found},
        {ERROR_INVALID_NAME, IoStatus::not_found},
        {ERROR_BAD_NETPATH, IoStatus::not_found},
        {ERROR_INVALID_DRIVE, IoStatus::not_found},
        {ERROR_DIRECTORY, IoStatus::not_found},
        {ERROR_NO_UNICODE_TRANSLATION, IoStatus::not_found},
        {ERROR_FILE_EXISTS, IoStatus::exists},
        {ERROR_ALREADY_EXISTS, IoStatus::exists},
        {ERROR_DIR_NOT_EMPTY, IoStatus::exists},
        {ERROR_ACCESS_DENIED, IoStatus::denied},
        {ERROR_SHARING_VIOLATION, IoStatus::denied},
        {ERROR_LOCK_VIOLATION, IoStatus::denied},
        {ERROR_WRITE_PROTECT, IoStatus::denied},
        {ERROR_DISK_FULL, IoStatus::disk_full},
        {ERROR_HANDLE_DISK_FULL, IoStatus::disk_full},
        {ERROR_FILE_TOO_LARGE, IoStatus::disk_full},
        {ERROR_OPERATION_ABORTED, IoStatus::interrupted},
    };
    for (const Meaning& m : meanings)
        if (m.error == error) return m.status;
    return IoStatus::io_error;
}

DWORD error_of_device(DeviceError error) {
    switch (error) {
    case DeviceError::write_protect: return ERROR_WRITE_PROTECT;
    case DeviceError::drive_not_ready: return ERROR_NOT_READY;
    case DeviceError::general_failure: break;
    }
    return ERROR_GEN_FAILURE;
}

bool is_console(int n) {
    DWORD mode;
    return GetConsoleMode(handle_of(n), &mode) != 0;
}

} // namespace windows_detail
} // namespace platform
