// file_list.cpp - the names in a folder, in byte order of their UTF-8.
//
// Apart from file.cpp because it gathers the names in containers: the
// self-extractors never list a folder, and carry no string library.
#include "platform/file.h"

#include "platform/windows/wide.h"

#include <algorithm>
#include <string>
#include <vector>

namespace platform {

using namespace windows_detail;

namespace {

bool is_separator(wchar_t c) { return c == L'/' || c == L'\\'; }

} // namespace

IoStatus list_directory(const char* path, void (*visit)(void* context, const char* name),
                        void* context) {
    std::wstring pattern;
    if (!path_to_wide(path, &pattern)) return IoStatus::not_found;
    if (!pattern.empty() && !is_separator(pattern.back()) && pattern.back() != L':') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // An empty drive root has no entries at all, not even "."
        return error == ERROR_FILE_NOT_FOUND ? IoStatus::ok : status_from_error(error);
    }
    std::vector<std::string> names;
    do {
        const wchar_t* n = found.cFileName;
        if ((n[0] == L'.' && n[1] == 0) || (n[0] == L'.' && n[1] == L'.' && n[2] == 0)) continue;
        std::string name;
        if (to_utf8(n, wcslen(n), &name)) names.push_back(name);
    } while (FindNextFileW(h, &found));
    DWORD error = GetLastError();
    FindClose(h);
    if (error != ERROR_NO_MORE_FILES) return status_from_error(error);
    // Byte order of the UTF-8 names, as on every system.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) visit(context, name.c_str());
    return IoStatus::ok;
}

} // namespace platform
