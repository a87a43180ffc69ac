// dos_files.cpp - the folders and entries of DEL, COPY and REN on Windows.
//
// The converter runs them inside a folder full of files that came out of an
// archive, links among them. A relative path is walked one folder at a
// time, and a reparse point (a symbolic link or a junction) on the way
// fails it; a link in the last place is an entry like any other, deleted,
// renamed or replaced, never written through, and never copied from. An
// absolute path comes from the configuration and is taken as the system
// resolves it. The file systems ignore letter case themselves.
#include "platform/dos_files_backend.h"

#include <new>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/windows/wide.h"

namespace platform::backend {

using namespace windows_detail;

// A folder named by its path ("" for the current one), and whether links in
// it may be followed.
struct CommandFolder {
    std::string path;
    bool follow = false;
};

namespace {

DWORD attributes_of(const std::string& path) {
    std::wstring wide;
    if (!path_to_wide(path.c_str(), &wide)) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(wide.c_str());
}

std::string inside(const CommandFolder& f, const std::string& name) { return path_join(f.path, name); }

// Removes the entry itself: a link to a folder is a folder to the system.
bool remove_entry(const std::string& path) {
    std::wstring wide;
    if (!path_to_wide(path.c_str(), &wide)) return false;
    DWORD a = GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(wide.c_str()) != 0;
    return DeleteFileW(wide.c_str()) != 0;
}

bool same_file(const std::wstring& a, const std::wstring& b) {
    BY_HANDLE_FILE_INFORMATION x, y;
    HANDLE h = CreateFileW(a.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, &x) != 0;
    CloseHandle(h);
    h = CreateFileW(b.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ok = ok && GetFileInformationByHandle(h, &y) != 0;
    CloseHandle(h);
    return ok && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

} // namespace

CommandFolder* open_command_folder(const std::string& directory) {
    CommandFolder* folder = new (std::nothrow) CommandFolder;
    if (folder == nullptr) return nullptr;
    bool open = true;
    if (path_is_absolute(directory)) {
        DWORD a = attributes_of(directory);
        folder->path = directory;
        folder->follow = true;
        open = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    } else {
        size_t start = 0;
        while (open && start < directory.size()) {
            size_t end = directory.find_first_of("/\\", start);
            if (end == std::string::npos) end = directory.size();
            std::string part = directory.substr(start, end - start);
            start = end + 1;
            if (part.empty() || part == ".") continue;
            std::string next = path_join(folder->path, part);
            DWORD a = attributes_of(next);
            open = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) &&
                   (part == ".." || !(a & FILE_ATTRIBUTE_REPARSE_POINT));
            folder->path = next;
        }
    }
    if (open) return folder;
    delete folder;
    return nullptr;
}

void close_command_folder(CommandFolder* folder) { delete folder; }

std::string entry_named(const CommandFolder& folder, const std::string& name) {
    return attributes_of(inside(folder, name)) != INVALID_FILE_ATTRIBUTES ? name : std::string();
}

std::vector<std::string> names_in(const CommandFolder& folder) {
    std::vector<std::string> names;
    list_directory(folder.path.empty() ? "." : folder.path.c_str(),
                   [](void* c, const char* name) {
                       static_cast<std::vector<std::string>*>(c)->push_back(name);
                   },
                   &names);
    return names;
}

bool is_directory_in(const CommandFolder& folder, const std::string& name) {
    DWORD a = attributes_of(inside(folder, name));
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) &&
           !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool remove_entry_in(const CommandFolder& folder, const std::string& name) {
    return remove_entry(inside(folder, name));
}

bool rename_entry_in(const CommandFolder& folder, const std::string& from, const std::string& to) {
    std::wstring a, b;
    // The move fails when the name is taken (a change of letter case only
    // is the same file).
    return path_to_wide(inside(folder, from).c_str(), &a) &&
           path_to_wide(inside(folder, to).c_str(), &b) && MoveFileExW(a.c_str(), b.c_str(), 0);
}

bool copy_entry(const CommandFolder& from_folder, const std::string& from,
                const CommandFolder& to_folder, const std::string& to) {
    std::wstring source, target;
    if (!path_to_wide(inside(from_folder, from).c_str(), &source) ||
        !path_to_wide(inside(to_folder, to).c_str(), &target))
        return false;
    DWORD a = GetFileAttributesW(source.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) ||
        (!from_folder.follow && (a & FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    DWORD existing = GetFileAttributesW(target.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES) {
        // The same file under its own name: DOS refused to copy a file onto itself.
        if (((existing & FILE_ATTRIBUTE_DIRECTORY) && !(existing & FILE_ATTRIBUTE_REPARSE_POINT)) ||
            same_file(source, target) || !remove_entry(inside(to_folder, to)))
            return false;
    }
    if (CopyFileExW(source.c_str(), target.c_str(), nullptr, nullptr, nullptr,
                    COPY_FILE_FAIL_IF_EXISTS))
        return true;
    DeleteFileW(target.c_str());
    return false;
}

} // namespace platform::backend
