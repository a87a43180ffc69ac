// file.cpp - DOS-style file handles, attributes and times over the Win32
// file API.
//
// Each function is one or two calls of the wide-character API with
// GetLastError folded into IoStatus; paths are UTF-8 in the program and
// UTF-16 here. Every file is opened in binary mode, since the API knows no
// other. The DOS attributes are the system's own: read-only, hidden and
// system go onto the file as they are. File calls pass through the fault
// seam, and a call that fails as a failing device does asks the program's
// device error handler, as on POSIX.
//
// Beneath a destination (beneath.h) a folder is held open without sharing
// the right to delete it, so that nobody can rename or remove it while the
// names inside it are used; each component below it is opened without
// following a reparse point (a symbolic link or a junction), and one found
// on the way is reported as a link and never crossed.
#include "platform/file.h"

#include "platform/beneath.h"
#include "platform/device_error.h"
#include "platform/fault_seam.h"
#include "platform/file_backend.h"
#include "platform/windows/wide.h"

#include <cstring>

namespace platform {

using namespace windows_detail;
using backend::ReadRecovery;
using backend::recover_read;

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

DWORD attributes_for(uint8_t dos_attributes) {
    DWORD a = DWORD(dos_attributes) & kept_attributes;
    return a == 0 ? FILE_ATTRIBUTE_NORMAL : a;
}

// CreateFileW, asking the device error handler at a device error; a call
// that only opens has nothing to ignore, so an ignored error fails it.
// *error is the error of a failed open.
HANDLE open_asking(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                   DWORD flags, FaultCall call, DWORD* error) {
    for (;;) {
        DWORD injected = injected_device_error(call);
        HANDLE h = INVALID_HANDLE_VALUE;
        if (injected == 0)
            h = CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        *error = injected != 0 ? injected : GetLastError();
        if (answer_device_error(int(*error), -1) != DeviceAnswer::retry) return INVALID_HANDLE_VALUE;
    }
}

IoStatus create_with(const wchar_t* path, uint8_t attributes, DWORD disposition, File* out) {
    out->fd = -1;
    DWORD error = 0;
    HANDLE h = open_asking(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           disposition, attributes_for(attributes), FaultCall::create, &error);
    if (h == INVALID_HANDLE_VALUE) {
        if (error == ERROR_ACCESS_DENIED) {
            DWORD a = GetFileAttributesW(path);
            if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
                return disposition == CREATE_NEW ? IoStatus::exists : IoStatus::is_directory;
        }
        return status_from_error(error);
    }
    out->fd = fd_of(h);
    return IoStatus::ok;
}

// CreateDirectoryW, asking the device error handler; 0 or the error.
DWORD mkdir_asking(const wchar_t* path) {
    for (;;) {
        DWORD injected = injected_device_error(FaultCall::make_directory);
        if (injected == 0 && CreateDirectoryW(path, nullptr)) return 0;
        DWORD error = injected != 0 ? injected : GetLastError();
        if (answer_device_error(int(error), -1) != DeviceAnswer::retry) return error;
    }
}

// A read that found the end: of a file, or of a pipe whose writer closed.
bool is_end(DWORD error) { return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE; }

// The separators of a path: both slashes.
bool is_separator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Where the folders of a path begin: behind "X:\", "\\server\share\" or a
// leading separator, so that a drive or a share is never made.
size_t first_folder_at(const wchar_t* p, size_t length) {
    if (length >= 2 && p[1] == L':') return length >= 3 && is_separator(p[2]) ? 3 : 2;
    if (length >= 2 && is_separator(p[0]) && is_separator(p[1])) {
        size_t at = 2, parts = 0;
        while (at < length && parts < 2) {
            if (is_separator(p[at])) ++parts;
            ++at;
        }
        return at;
    }
    return length >= 1 && is_separator(p[0]) ? 1 : 0;
}

} // namespace

IoStatus file_open_read(const char* path, File* out) {
    out->fd = -1;
    WidePath wide;
    if (!wide_path(path, &wide)) return IoStatus::not_found;
    DWORD error = 0;
    HANDLE h = open_asking(wide.text, GENERIC_READ, share_all, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           FaultCall::open, &error);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD a = GetFileAttributesW(wide.text);
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return IoStatus::is_directory;
        return status_from_error(error);
    }
    out->fd = fd_of(h);
    return IoStatus::ok;
}

IoStatus file_create(const char* path, uint8_t attributes, File* out) {
    out->fd = -1;
    WidePath wide;
    if (!wide_path(path, &wide)) return IoStatus::not_found;
    return create_with(wide.text, attributes, CREATE_ALWAYS, out);
}

IoStatus file_create_new(const char* path, uint8_t attributes, File* out, bool) {
    out->fd = -1;
    WidePath wide;
    if (!wide_path(path, &wide)) return IoStatus::not_found;
    return create_with(wide.text, attributes, CREATE_NEW, out);
}

IoStatus file_create_anew(const char* path, uint8_t attributes, File* out, bool) {
    out->fd = -1;
    WidePath wide;
    if (!wide_path(path, &wide)) return IoStatus::not_found;
    DWORD a = GetFileAttributesW(wide.text);
    if (a != INVALID_FILE_ATTRIBUTES) {
        const bool link = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if ((a & FILE_ATTRIBUTE_DIRECTORY) && !link) return IoStatus::is_directory;
        if (!link && (a & FILE_ATTRIBUTE_READONLY)) return IoStatus::denied;
        // A link goes itself, never what it points at.
        BOOL gone = (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide.text)
                                                   : DeleteFileW(wide.text);
        if (!gone && GetLastError() != ERROR_FILE_NOT_FOUND) return last_status();
    }
    return create_with(wide.text, attributes, CREATE_NEW, out);
}

IoStatus file_read(File f, void* buffer, size_t size, size_t* got) {
    *got = 0;
    FaultAction fault = fault_for(FaultCall::read);
    if (fault == FaultAction::fail) return IoStatus::io_error;
    HANDLE h = handle_of(f.fd);
    DWORD chunk = size > 0x40000000u ? 0x40000000u : DWORD(size);
    for (;;) {
        DWORD n = 0;
        DWORD error = 0;
        if (fault == FaultAction::device_error) {
            error = error_of_device(fault_device_error());
            fault = FaultAction::none;
        } else if (ReadFile(h, buffer, chunk, &n, nullptr)) {
            *got = n;
            return IoStatus::ok;
        } else {
            error = GetLastError();
        }
        if (is_end(error)) return IoStatus::ok;
        switch (recover_read(int(error), f)) {
        case ReadRecovery::retry: continue;
        case ReadRecovery::zeros:
            memset(buffer, 0, size);
            *got = size;
            return IoStatus::ok;
        case ReadRecovery::fail: return status_from_error(error);
        }
    }
}

IoStatus file_read_at(File f, uint64_t position, void* buffer, size_t size, size_t* got) {
    *got = 0;
    FaultAction fault = fault_for(FaultCall::read);
    if (fault == FaultAction::fail) return IoStatus::io_error;
    HANDLE h = handle_of(f.fd);
    // A read at an offset moves the position of a synchronous handle: it is
    // put back afterwards.
    LARGE_INTEGER zero, kept;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(h, zero, &kept, FILE_CURRENT)) return last_status();
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    IoStatus status = IoStatus::ok;
    while (*got < size) {
        DWORD n = 0;
        DWORD error = 0;
        DWORD chunk = size - *got > 0x40000000u ? 0x40000000u : DWORD(size - *got);
        OVERLAPPED at;
        memset(&at, 0, sizeof at);
        const uint64_t where = position + *got;
        at.Offset = DWORD(where & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD(where >> 32);
        if (fault == FaultAction::device_error) {
            error = error_of_device(fault_device_error());
            fault = FaultAction::none;
        } else if (ReadFile(h, bytes + *got, chunk, &n, &at)) {
            if (n == 0) break;
            *got += n;
            continue;
        } else {
            error = GetLastError();
        }
        if (is_end(error)) break;
        ReadRecovery r = recover_read(int(error), f);
        if (r == ReadRecovery::retry) continue;
        if (r == ReadRecovery::zeros) {
            memset(bytes + *got, 0, size - *got);
            *got = size;
        } else {
            status = status_from_error(error);
        }
        break;
    }
    SetFilePointerEx(h, kept, nullptr, FILE_BEGIN);
    return status;
}

IoStatus file_seek(File f, uint32_t position) {
    LARGE_INTEGER to;
    to.QuadPart = position;
    if (!SetFilePointerEx(handle_of(f.fd), to, nullptr, FILE_BEGIN)) return last_status();
    return IoStatus::ok;
}

IoStatus file_skip(File f, int64_t delta) {
    LARGE_INTEGER by;
    by.QuadPart = delta;
    if (!SetFilePointerEx(handle_of(f.fd), by, nullptr, FILE_CURRENT)) return last_status();
    return IoStatus::ok;
}

IoStatus file_tell(File f, uint32_t* position) {
    *position = 0;
    LARGE_INTEGER zero, at;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(handle_of(f.fd), zero, &at, FILE_CURRENT)) return last_status();
    if (uint64_t(at.QuadPart) > 0xFFFFFFFFu) return IoStatus::io_error;
    *position = uint32_t(at.QuadPart);
    return IoStatus::ok;
}

IoStatus file_size(File f, uint64_t* size) {
    *size = 0;
    LARGE_INTEGER n;
    if (!GetFileSizeEx(handle_of(f.fd), &n)) return last_status();
    *size = uint64_t(n.QuadPart);
    return IoStatus::ok;
}

IoStatus file_set_dos_time(File f, uint16_t dos_time, uint16_t dos_date) {
    // Day and month 0 do not exist; read them as the first.
    if ((dos_date & 0x1F) == 0) dos_date |= 1;
    if ((dos_date & 0x1E0) == 0) dos_date |= 1 << 5;
    // Local time with the bias in force now, as Windows itself reads the
    // DOS times of a FAT disk (file_info goes back the same way).
    FILETIME local, t;
    if (!DosDateTimeToFileTime(dos_date, dos_time, &local) || !LocalFileTimeToFileTime(&local, &t))
        return IoStatus::io_error;
    for (;;) {
        if (SetFileTime(handle_of(f.fd), nullptr, &t, &t)) return IoStatus::ok;
        DWORD error = GetLastError();
        switch (answer_device_error(int(error), f.fd)) {
        case DeviceAnswer::retry: continue;
        case DeviceAnswer::ignore: return IoStatus::ok;
        default: return status_from_error(error);
        }
    }
}

// The conversion above asks the system nothing that takes long (the zone's
// bias is read once by the system itself): nothing to keep.
void keep_dos_time_conversions() {}

void file_close(File* f) {
    if (f->fd >= 0) CloseHandle(handle_of(f->fd));
    f->fd = -1;
}

IoStatus file_close_checked(File* f) {
    if (f->fd < 0) return IoStatus::ok;
    BOOL ok = CloseHandle(handle_of(f->fd));
    f->fd = -1;
    return ok ? IoStatus::ok : last_status();
}

IoStatus file_delete(const char* path) {
    WidePath wide;
    if (!wide_path(path, &wide)) return IoStatus::not_found;
    if (DeleteFileW(wide.text)) return IoStatus::ok;
    DWORD error = GetLastError();
    // A read-only file is removed as a POSIX unlink removes one: the
    // attribute guards its data, not its name in the folder.
    DWORD a = GetFileAttributesW(wide.text);
    if (error == ERROR_ACCESS_DENIED && a != INVALID_FILE_ATTRIBUTES &&
        (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_DIRECTORY) &&
        SetFileAttributesW(wide.text, a & ~DWORD(FILE_ATTRIBUTE_READONLY))) {
        if (DeleteFileW(wide.text)) return IoStatus::ok;
        error = GetLastError();
        SetFileAttributesW(wide.text, a);
    }
    return status_from_error(error);
}

IoStatus file_rename(const char* from, const char* to) {
    WidePath a, b;
    if (!wide_path(from, &a) || !wide_path(to, &b)) return IoStatus::not_found;
    if (!MoveFileExW(a.text, b.text, MOVEFILE_REPLACE_EXISTING)) return last_status();
    return IoStatus::ok;
}

IoStatus file_rename_new(const char* from, const char* to) {
    WidePath a, b;
    if (!wide_path(from, &a) || !wide_path(to, &b)) return IoStatus::not_found;
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (!MoveFileExW(a.text, b.text, 0)) return last_status();
    return IoStatus::ok;
}

IoStatus make_directory(const char* path) {
    WidePath wide;
    if (!wide_path(path, &wide)) return IoStatus::not_found;
    DWORD error = mkdir_asking(wide.text);
    return error == 0 ? IoStatus::ok : status_from_error(error);
}

IoStatus make_parent_directories(const char* path) {
    WidePath wide;
    if (!wide_path(path, &wide)) return IoStatus::not_found;
    for (size_t i = first_folder_at(wide.text, wide.length) + 1; i < wide.length; ++i) {
        if (!is_separator(wide.text[i]) || is_separator(wide.text[i - 1])) continue;
        const wchar_t kept = wide.text[i];
        wide.text[i] = 0;  // the prefix up to this separator
        DWORD error = mkdir_asking(wide.text);
        DWORD a = error == 0 ? 0 : GetFileAttributesW(wide.text);
        wide.text[i] = kept;
        if (error == 0) continue;
        const bool folder = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
        if ((error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) && folder) continue;
        if (error == ERROR_ALREADY_EXISTS) return IoStatus::not_found;  // a file stands there
        return status_from_error(error);
    }
    return IoStatus::ok;
}

bool directory_exists(const char* path) {
    WidePath wide;
    if (!wide_path(path, &wide)) return false;
    DWORD a = GetFileAttributesW(wide.text);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// ---- beneath a folder -------------------------------------------------------

namespace {

// The path of the name inside an open folder.
bool name_in(const Folder& f, const char* name, WidePath* out) {
    return wide_path_of_handle(handle_of(f.handle.fd), out) && wide_path_append(out, name);
}

// A folder opened so that it stays where it is while it is open: nobody
// may delete or rename it.
HANDLE open_folder_handle(const wchar_t* path, bool follow) {
    return CreateFileW(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                       nullptr);
}

// Opens the folder path (one component below an open folder) without
// following a reparse point at it.
IoStatus open_folder_at(const wchar_t* path, HANDLE* out) {
    for (;;) {
        HANDLE h = open_folder_handle(path, false);
        if (h != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION info;
            if (!GetFileInformationByHandle(h, &info)) {
                CloseHandle(h);
                return last_status();
            }
            if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                CloseHandle(h);
                return IoStatus::link_in_path;
            }
            if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                CloseHandle(h);
                return IoStatus::not_found;
            }
            *out = h;
            return IoStatus::ok;
        }
        DWORD error = GetLastError();
        if (answer_device_error(int(error), -1) == DeviceAnswer::retry) continue;
        return status_from_error(error);
    }
}

IoStatus walk_beneath(const Folder& base, const char* relative_path, size_t count, bool make,
                      int* out) {
    WidePath here;
    if (!wide_path_of_handle(handle_of(base.handle.fd), &here)) return IoStatus::io_error;
    HANDLE current = open_folder_handle(here.text, true);
    if (current == INVALID_HANDLE_VALUE) return last_status();
    for (size_t at = 0; at < count;) {
        size_t end = at;
        while (end < count && relative_path[end] != '/' && relative_path[end] != '\\') ++end;
        const size_t length = end - at;
        const char* part = relative_path + at;
        at = end + 1;
        if (length == 0 || (length == 1 && part[0] == '.')) continue;
        if (!wide_path_append(&here, part, length)) {
            CloseHandle(current);
            return IoStatus::not_found;
        }
        HANDLE next = INVALID_HANDLE_VALUE;
        IoStatus status = open_folder_at(here.text, &next);
        if (status == IoStatus::not_found && make) {
            DWORD error = mkdir_asking(here.text);
            status = error == 0 || error == ERROR_ALREADY_EXISTS ? open_folder_at(here.text, &next)
                                                                 : status_from_error(error);
        }
        CloseHandle(current);
        if (status != IoStatus::ok) return status;
        current = next;
    }
    *out = fd_of(current);
    return IoStatus::ok;
}

} // namespace

IoStatus folder_open(const char* path, Folder* out) {
    out->handle.fd = -1;
    WidePath wide;
    if (!wide_path(path, &wide)) return IoStatus::not_found;
    HANDLE h = open_folder_handle(wide.text, true);
    if (h == INVALID_HANDLE_VALUE) return last_status();
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return IoStatus::not_found;
    }
    out->handle.fd = fd_of(h);
    return IoStatus::ok;
}

IoStatus folder_open_parent(const Folder& base, const char* relative_path, bool make, Folder* out,
                            const char** name) {
    out->handle.fd = -1;
    const char* last = relative_path;
    for (const char* p = relative_path; *p; ++p)
        if (*p == '/' || *p == '\\') last = p + 1;
    *name = last;
    size_t count = last == relative_path ? 0 : size_t(last - relative_path - 1);
    return walk_beneath(base, relative_path, count, make, &out->handle.fd);
}

IoStatus folder_open_beneath(const Folder& base, const char* relative_path, bool make, Folder* out) {
    out->handle.fd = -1;
    return walk_beneath(base, relative_path, strlen(relative_path), make, &out->handle.fd);
}

IoStatus file_create_new_at(const Folder& f, const char* name, uint8_t attributes, File* out,
                            bool) {
    out->fd = -1;
    WidePath path;
    if (!name_in(f, name, &path)) return IoStatus::not_found;
    // CREATE_NEW refuses a link at the name too, dangling or not.
    return create_with(path.text, attributes, CREATE_NEW, out);
}

IoStatus make_directory_at(const Folder& f, const char* name) {
    WidePath path;
    if (!name_in(f, name, &path)) return IoStatus::not_found;
    DWORD error = mkdir_asking(path.text);
    return error == 0 ? IoStatus::ok : status_from_error(error);
}

FileKind file_kind_at(const Folder& f, const char* name) {
    WidePath path;
    if (!name_in(f, name, &path)) return FileKind::none;
    DWORD a = GetFileAttributesW(path.text);
    if (a == INVALID_FILE_ATTRIBUTES) return FileKind::none;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::link;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return FileKind::folder;
    if (a & FILE_ATTRIBUTE_DEVICE) return FileKind::other;
    return FileKind::regular;
}

bool file_writable_at(const Folder& f, const char* name) {
    WidePath path;
    if (!name_in(f, name, &path)) return false;
    DWORD a = GetFileAttributesW(path.text);
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_READONLY)) return false;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    // Whatever the attributes say, the file's access list may refuse.
    HANDLE h = CreateFileW(path.text, GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return true;
}

IoStatus file_rename_at(const Folder& f, const char* from, const char* to) {
    WidePath a, b;
    if (!name_in(f, from, &a) || !name_in(f, to, &b)) return IoStatus::not_found;
    if (!MoveFileExW(a.text, b.text, MOVEFILE_REPLACE_EXISTING)) return last_status();
    return IoStatus::ok;
}

IoStatus file_delete_at(const Folder& f, const char* name) {
    WidePath path;
    if (!name_in(f, name, &path)) return IoStatus::not_found;
    DWORD a = GetFileAttributesW(path.text);
    BOOL gone = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) &&
                        (a & FILE_ATTRIBUTE_REPARSE_POINT)
                    ? RemoveDirectoryW(path.text)
                    : DeleteFileW(path.text);
    return gone ? IoStatus::ok : last_status();
}

IoStatus remove_directory_at(const Folder& f, const char* name) {
    WidePath path;
    if (!name_in(f, name, &path)) return IoStatus::not_found;
    return RemoveDirectoryW(path.text) ? IoStatus::ok : last_status();
}

// ---- what the shared file calls ask of the system ---------------------------

namespace backend {

IoStatus file_write_all(File f, const unsigned char* data, size_t size, size_t* done,
                        bool inject_device_error) {
    *done = 0;
    HANDLE h = handle_of(f.fd);
    DWORD injected = inject_device_error ? error_of_device(fault_device_error()) : 0;
    while (*done < size) {
        DWORD n = 0;
        DWORD chunk = size - *done > 0x40000000u ? 0x40000000u : DWORD(size - *done);
        BOOL ok = FALSE;
        DWORD error = injected;
        injected = 0;
        if (error == 0) {
            ok = WriteFile(h, data + *done, chunk, &n, nullptr);
            if (!ok) error = GetLastError();
        }
        if (ok && n > 0) {
            *done += n;
            continue;
        }
        if (ok) return IoStatus::disk_full;
        switch (answer_device_error(int(error), f.fd)) {
        case DeviceAnswer::retry: continue;
        case DeviceAnswer::ignore: return IoStatus::ok;
        default: return status_from_error(error);
        }
    }
    return IoStatus::ok;
}

} // namespace backend

} // namespace platform
