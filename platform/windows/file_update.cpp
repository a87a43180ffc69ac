// file_update.cpp - read-write and append opens.
//
// Windows has no append mode for a handle: an appending open moves to the
// end once, which is what every caller here needs (one writer per file).
#include "platform/file_update.h"

#include "platform/windows/wide.h"

namespace platform {

using namespace windows_detail;

namespace {

IoStatus open_with(const char* path, DWORD disposition, bool at_end, File* out) {
    out->fd = -1;
    std::wstring wide;
    if (!path_to_wide(path, &wide)) return IoStatus::not_found;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD a = GetFileAttributesW(wide.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return IoStatus::is_directory;
        return last_status();
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return IoStatus::is_directory;
    }
    if (at_end) {
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        SetFilePointerEx(h, zero, nullptr, FILE_END);
    }
    out->fd = fd_of(h);
    return IoStatus::ok;
}

} // namespace

IoStatus file_open_read_write(const char* path, File* out) {
    return open_with(path, OPEN_EXISTING, false, out);
}

IoStatus file_open_append(const char* path, File* out) {
    return open_with(path, OPEN_ALWAYS, true, out);
}

} // namespace platform
