// wide.h - what every file of the Windows backend shares: UTF-8 in the
// program and UTF-16 at the system's boundary, handles kept in the int of
// a File, and the system's errors folded into IoStatus.
//
// A File holds a kernel handle's value in its int: Windows gives handles
// 32 significant bits, so that 32-bit and 64-bit programs can share them,
// and a valid one is never negative. Handle 0 is never a valid one, and
// where this layer is handed 0, 1 or 2 (the key source of a headless run,
// the descriptor of a device error report) they name the standard handles.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/device_error.h"
#include "platform/fault_seam.h"
#include "platform/file.h"

namespace platform {
namespace windows_detail {

inline HANDLE handle_of(int fd) {
    if (fd < 0) return INVALID_HANDLE_VALUE;
    if (fd == 0) return GetStdHandle(STD_INPUT_HANDLE);
    if (fd == 1) return GetStdHandle(STD_OUTPUT_HANDLE);
    if (fd == 2) return GetStdHandle(STD_ERROR_HANDLE);
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

inline int fd_of(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return -1;
    return static_cast<int>(reinterpret_cast<intptr_t>(h));
}

// UTF-8 to UTF-16 and back; false for text that is not valid UTF-8 (or,
// back, UTF-16 with a lone surrogate).
bool to_wide(const char* text, std::wstring* out);
bool to_utf8(const wchar_t* text, size_t length, std::string* out);
inline bool to_utf8(const std::wstring& text, std::string* out) {
    return to_utf8(text.c_str(), text.size(), out);
}

// A path for the wide API: '/' becomes '\' (the API takes both, but the
// long-path form "\\?\" takes only '\').
bool path_to_wide(const char* path, std::wstring* out);

// The same into fixed storage, for the calls the self-extractors make: no
// container, no allocation (the stubs carry no string library).
constexpr size_t wide_path_capacity = 4096;  // UTF-16 units, the zero included
struct WidePath {
    wchar_t text[wide_path_capacity];
    size_t length;
};
bool wide_path(const char* path, WidePath* out);
// Appends '\' when the path does not end in a separator, then name (UTF-8,
// '/' made '\'); false when it does not fit or is no UTF-8.
bool wide_path_append(WidePath* path, const char* name);
// The same for the length bytes at name (a component of a longer path).
bool wide_path_append(WidePath* path, const char* name, size_t length);
// The path of an open folder (GetFinalPathNameByHandleW's "\\?\C:\..."
// form, which takes long paths).
bool wide_path_of_handle(HANDLE h, WidePath* out);

// The status of a failed call from GetLastError's number.
IoStatus status_from_error(DWORD error);
inline IoStatus last_status() { return status_from_error(GetLastError()); }

// The system's error number a device error injected by the fault seam is
// given, so that it takes the path of a real one.
DWORD error_of_device(DeviceError error);

// The error a call of this kind fails with in a test build's fault seam,
// else 0.
inline DWORD injected_device_error(FaultCall call) {
    return fault_for(call) == FaultAction::device_error ? error_of_device(fault_device_error()) : 0;
}

// FILETIME (100 ns since 1601) and seconds since 1970.
constexpr int64_t filetime_epoch_offset = 116444736000000000LL;
inline int64_t filetime_ticks(const FILETIME& t) {
    return (int64_t(t.dwHighDateTime) << 32) | int64_t(t.dwLowDateTime);
}
inline FILETIME filetime_of_ticks(int64_t ticks) {
    FILETIME t;
    t.dwLowDateTime = DWORD(uint64_t(ticks) & 0xFFFFFFFFu);
    t.dwHighDateTime = DWORD(uint64_t(ticks) >> 32);
    return t;
}

// Whether standard handle n (0, 1, 2) is a console.
bool is_console(int n);

} // namespace windows_detail
} // namespace platform
