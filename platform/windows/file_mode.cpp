// file_mode.cpp - what stands for Unix permissions on Windows: the DOS
// read-only attribute, set through the open handle.
//
// A Windows program is executable by its name, so there is no bit to set
// for a self-extracting archive. An entry's Unix mode says read-only when
// the owner may not write; that is the one bit Windows keeps.
#include "platform/file_mode.h"

#include "platform/windows/wide.h"

#include <cstddef>
#include <cstring>

namespace platform {

using namespace windows_detail;

IoStatus file_make_executable(File) { return IoStatus::ok; }

uint16_t file_permissions(const FileInfo& info) { return info.read_only ? 0444 : 0666; }

IoStatus file_set_permissions(File f, uint16_t mode) {
    HANDLE h = handle_of(f.fd);
    FILE_BASIC_INFO info;
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) return last_status();
    // A folder's read-only attribute means something else to Explorer.
    if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return IoStatus::ok;
    DWORD a = info.FileAttributes & ~DWORD(FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY);
    if ((mode & 0200) == 0) a |= FILE_ATTRIBUTE_READONLY;
    info.FileAttributes = a == 0 ? FILE_ATTRIBUTE_NORMAL : a;
    // Zero times leave the file's times as they are.
    memset(&info, 0, offsetof(FILE_BASIC_INFO, FileAttributes));
    if (!SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info)) return last_status();
    return IoStatus::ok;
}

IoStatus directory_open(const char* path, File* out) {
    out->fd = -1;
    WidePath wide;
    if (!wide_path(path, &wide)) return IoStatus::not_found;
    HANDLE h = CreateFileW(wide.text, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_ACCESS_DENIED ? IoStatus::denied : IoStatus::not_found;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return IoStatus::not_found;
    }
    out->fd = fd_of(h);
    return IoStatus::ok;
}

} // namespace platform
