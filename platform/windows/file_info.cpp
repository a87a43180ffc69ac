// file_info.cpp - what a name on disk is: its kind, size, DOS attributes
// and DOS time, and which file it is (volume and file index), read through
// a handle opened only to look.
#include "platform/file.h"

#include "platform/windows/wide.h"

namespace platform {

using namespace windows_detail;

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

constexpr uint16_t dos_date_min = (0 << 9) | (1 << 5) | 1;          // 1980-01-01
constexpr uint16_t dos_time_min = 0;                                // 00:00:00
constexpr uint16_t dos_date_max = (127 << 9) | (12 << 5) | 31;      // 2107-12-31
constexpr uint16_t dos_time_max = (23 << 11) | (59 << 5) | (58 / 2); // 23:59:58

// DOS words of a FILETIME (UTC), in local time with the bias in force
// now, as file_set_dos_time takes them back; clamped to what DOS words hold.
void dos_time_of(const FILETIME& utc, uint16_t* dos_time, uint16_t* dos_date) {
    FILETIME local;
    SYSTEMTIME when;
    WORD date = 0, time = 0;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &when) ||
        when.wYear < 1980 || !FileTimeToDosDateTime(&local, &date, &time)) {
        *dos_time = dos_time_min;
        *dos_date = dos_date_min;
        return;
    }
    if (when.wYear > 2107) {
        *dos_time = dos_time_max;
        *dos_date = dos_date_max;
        return;
    }
    *dos_time = time;
    *dos_date = date;
}

// What file_info tells of an open handle.
bool info_of_handle(HANDLE h, FileInfo* out) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    const DWORD a = info.dwFileAttributes;
    out->is_link = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    out->is_directory = !out->is_link && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out->is_regular = !out->is_link && !out->is_directory && GetFileType(h) == FILE_TYPE_DISK;
    out->size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    out->attributes = uint8_t(a & (kept_attributes | FILE_ATTRIBUTE_ARCHIVE));
    if (out->is_directory) out->attributes |= zok::dos_attr_directory;
    // No Unix mode on Windows: the writer keeps the DOS bits only.
    out->mode = 0;
    out->read_only = (a & FILE_ATTRIBUTE_READONLY) != 0;
    out->device = info.dwVolumeSerialNumber;
    out->inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    dos_time_of(info.ftLastWriteTime, &out->dos_time, &out->dos_date);
    return true;
}

IoStatus info_at(const char* path, bool follow, FileInfo* out) {
    *out = FileInfo{};
    WidePath wide;
    if (!wide_path(path, &wide)) return IoStatus::not_found;
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileW(wide.text, FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                           flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_status();
    bool known = info_of_handle(h, out);
    CloseHandle(h);
    return known ? IoStatus::ok : IoStatus::io_error;
}

} // namespace

IoStatus file_info(const char* path, FileInfo* out) { return info_at(path, false, out); }

IoStatus file_info_followed(const char* path, FileInfo* out) { return info_at(path, true, out); }

void unix_to_dos_time(int64_t seconds, uint16_t* dos_time, uint16_t* dos_date) {
    // Seconds outside what a FILETIME from 1601 holds clamp to the DOS range.
    if (seconds < -11644473600LL) seconds = -11644473600LL;
    if (seconds > 900000000000LL) seconds = 900000000000LL;
    dos_time_of(filetime_of_ticks(seconds * 10000000 + filetime_epoch_offset), dos_time, dos_date);
}

} // namespace platform
