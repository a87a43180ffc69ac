// file_scratch.cpp - scratch files that the system removes with their last
// handle, and the unnamed files Windows does not have.
#include "platform/file.h"

#include "platform/windows/wide.h"

namespace platform {

using namespace windows_detail;

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

IoStatus file_create_scratch(const char* directory, File* out) {
    out->fd = -1;
    // Deleted by the system when its last handle closes, however the
    // program ends.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        unsigned long n = GetCurrentProcessId(), t = GetTickCount() + attempt;
        size_t used = 0;
        for (const char* p = ".zok-scratch-"; *p; ++p) name[used++] = *p;
        for (unsigned long v : {n, t}) {
            char digits[24];
            int k = 0;
            do {
                digits[k++] = char('0' + v % 10);
                v /= 10;
            } while (v > 0);
            while (k > 0) name[used++] = digits[--k];
            name[used++] = '-';
        }
        name[used - 1] = '\0';
        WidePath path;
        if (!wide_path(directory, &path) || !wide_path_append(&path, name)) return IoStatus::not_found;
        HANDLE h = CreateFileW(path.text, GENERIC_READ | GENERIC_WRITE, share_all, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_FLAG_DELETE_ON_CLOSE,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            out->fd = fd_of(h);
            return IoStatus::ok;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return last_status();
    }
    return IoStatus::exists;
}

// Windows has no files without a name: the callers go the named way.
bool file_create_unnamed(const char*, File* out) {
    out->fd = -1;
    return false;
}

IoStatus file_link_unnamed(File, const char*) { return IoStatus::io_error; }

} // namespace platform
