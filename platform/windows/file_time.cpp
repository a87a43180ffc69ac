// file_time.cpp - modification times at the system's precision (100 ns).
#include "platform/file_time.h"

#include "platform/windows/wide.h"

namespace platform {

using namespace windows_detail;

// Converts between the file system's UTC ticks of 100 ns and a FileTime of Unix seconds plus
// nanoseconds, reading by path and writing through an open handle.
IoStatus file_modification_time(const char* path, FileTime* out) {
    *out = FileTime{};
    std::wstring wide;
    if (!path_to_wide(path, &wide)) return IoStatus::not_found;
    // Backup semantics let a folder be opened too, and a link gives its own time, not its
    // target's.
    HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        IoStatus s = last_status();
        return s == IoStatus::not_found ? s : IoStatus::io_error;
    }
    FILETIME written;
    BOOL ok = GetFileTime(h, nullptr, nullptr, &written);
    CloseHandle(h);
    if (!ok) return IoStatus::io_error;
    int64_t ticks = filetime_ticks(written) - filetime_epoch_offset;
    int64_t seconds = ticks / 10000000;
    int64_t rest = ticks % 10000000;
    // Division truncates toward zero, so times before 1970 borrow a second to keep nanoseconds
    // non-negative: -1 tick becomes -1 s and 999999900 ns.
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    out->seconds = seconds;
    out->nanoseconds = int32_t(rest * 100);
    return IoStatus::ok;
}

IoStatus file_set_modification_time(File f, const FileTime& time) {
    FILETIME t = filetime_of_ticks(time.seconds * 10000000 + time.nanoseconds / 100 +
                                   filetime_epoch_offset);
    // Last access is set to the same time; the null leaves creation time alone.
    if (!SetFileTime(handle_of(f.fd), nullptr, &t, &t)) return IoStatus::io_error;
    return IoStatus::ok;
}

} // namespace platform
