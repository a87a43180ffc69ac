// dir.cpp - the current folder, removing folders, and links on Windows.
#include "platform/dir.h"

#include "platform/windows/wide.h"

namespace platform {

using namespace windows_detail;

// Changes and reads the process's current folder, and tests, lists, makes and removes folders and
// links through the wide-character API. A UTF-8 path is converted first, and one that cannot be
// converted comes back as not_found or false before the system is asked. Failed system calls in
// the IoStatus functions are reported through last_status, which therefore has to come right after
// the call that failed. No state is kept here, but the current folder belongs to the whole
// process, so changing it changes what relative paths mean in the other calls.
IoStatus change_directory(const char* path) {
    std::wstring wide;
    if (!path_to_wide(path, &wide)) return IoStatus::not_found;
    if (!SetCurrentDirectoryW(wide.c_str())) return last_status();
    return IoStatus::ok;
}

bool current_directory(std::string* out) {
    // With no buffer the call returns the size including the terminating null, on success the
    // length without it: for C:\tmp first 7, then 6. A second result that reaches the buffer size
    // means the folder changed in between to one with a longer path.
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return false;
    std::wstring buffer(n, L'\0');
    n = GetCurrentDirectoryW(n, &buffer[0]);
    if (n == 0 || n >= buffer.size()) return false;
    buffer.resize(n);
    return to_utf8(buffer, out);
}

IoStatus remove_directory(const char* path) {
    std::wstring wide;
    if (!path_to_wide(path, &wide)) return IoStatus::not_found;
    if (!RemoveDirectoryW(wide.c_str())) return last_status();
    return IoStatus::ok;
}

IoStatus make_directory_writable(const char* path) {
    std::wstring wide;
    if (!path_to_wide(path, &wide)) return IoStatus::not_found;
    DWORD a = GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return last_status();
    // A link or junction is refused as not_found, as is a plain file.
    if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) return IoStatus::not_found;
    if ((a & FILE_ATTRIBUTE_READONLY) &&
        !SetFileAttributesW(wide.c_str(), a & ~DWORD(FILE_ATTRIBUTE_READONLY)))
        return last_status();
    return IoStatus::ok;
}

IoStatus list_directory_no_follow(const char* path, void (*visit)(void* context, const char* name),
                                  void* context) {
    std::wstring wide;
    if (!path_to_wide(path, &wide)) return IoStatus::not_found;
    DWORD a = GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return last_status();
    if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) return IoStatus::not_found;
    return list_directory(path, visit, context);
}

bool name_exists(const char* path) {
    std::wstring wide;
    // The attributes are those of a link itself, so a dangling link counts as an existing name.
    return path_to_wide(path, &wide) && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

IoStatus make_symbolic_link(const char* target, const char* path) {
    std::wstring t, p;
    if (!path_to_wide(target, &t) || !path_to_wide(path, &p)) return IoStatus::not_found;
    if (GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES) return IoStatus::exists;
    // Without the privilege (or developer mode) Windows makes no links.
    DWORD flags = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    DWORD a = GetFileAttributesW(t.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    if (!CreateSymbolicLinkW(p.c_str(), t.c_str(), flags)) return last_status();
    return IoStatus::ok;
}

bool directory_is_writable(const char* path) {
    std::wstring wide;
    if (!path_to_wide(path, &wide)) return false;
    DWORD a = GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // The access list decides; trying is the one sure way to know.
    std::wstring probe = wide;
    if (!probe.empty() && probe.back() != L'\\') probe += L'\\';
    probe += L".zok-write-probe";
    // CREATE_NEW never opens a file already there, and the probe disappears when its handle is
    // closed.
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
    CloseHandle(h);
    return true;
}

bool make_temporary_directory(const char* prefix, std::string* path) {
    wchar_t base[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, base);
    std::wstring wide_prefix;
    if (n == 0 || n > MAX_PATH || !to_wide(prefix, &wide_prefix)) return false;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wchar_t tail[32];
        // Process 1234 at tick 5000 tries 1234-5000, then 1234-12919.
        wsprintfW(tail, L"%lu-%lu", GetCurrentProcessId(), GetTickCount() + attempt * 7919u);
        std::wstring folder = std::wstring(base, n) + wide_prefix + tail;
        // Creating the folder is also the test that the name is free; only a taken name is worth
        // another attempt.
        if (CreateDirectoryW(folder.c_str(), nullptr)) return to_utf8(folder, path);
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

} // namespace platform
