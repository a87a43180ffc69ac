// dos_files.cpp - the built-in DEL, COPY and REN on Windows files.
//
// The converter runs them inside a folder full of files that came out of an
// archive, links among them. A relative path is walked one folder at a
// time, and a reparse point (a symbolic link or a junction) on the way
// fails it; a link in the last place is an entry like any other, deleted,
// renamed or replaced, never written through, and never copied from. An
// absolute path comes from the configuration and is taken as the system
// resolves it. The file systems ignore letter case themselves.
#include "platform/dos_commands.h"

#include "platform/file.h"
#include "platform/path.h"
#include "platform/windows/wide.h"

namespace platform {

using namespace windows_detail;

namespace {

// A folder named by its path ("" for the current one), and whether links in
// it may be followed.
struct CommandFolder {
    std::string path;
    bool open = false;
    bool follow = false;
};

DWORD attributes_of(const std::string& path) {
    std::wstring wide;
    if (!path_to_wide(path.c_str(), &wide)) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(wide.c_str());
}

bool is_absolute(const std::string& p) {
    return (!p.empty() && (p[0] == '/' || p[0] == '\\')) || (p.size() >= 2 && p[1] == ':');
}

std::string inside(const CommandFolder& f, const std::string& name) { return path_join(f.path, name); }

bool open_folder(const std::string& directory, CommandFolder* out) {
    *out = CommandFolder{};
    if (is_absolute(directory)) {
        DWORD a = attributes_of(directory);
        out->path = directory;
        out->follow = true;
        out->open = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
        return out->open;
    }
    size_t start = 0;
    while (start < directory.size()) {
        size_t end = directory.find_first_of("/\\", start);
        if (end == std::string::npos) end = directory.size();
        std::string part = directory.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        std::string next = path_join(out->path, part);
        DWORD a = attributes_of(next);
        if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY) ||
            (part != ".." && (a & FILE_ATTRIBUTE_REPARSE_POINT)))
            return false;
        out->path = next;
    }
    out->open = true;
    return true;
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

bool sources_of(const std::string& pattern, CommandFolder* folder, std::vector<std::string>* names) {
    const std::string directory = path_folder(pattern), name = path_last_part(pattern);
    names->clear();
    if (name.empty() || !open_folder(directory, folder)) return false;
    if (!has_wildcards(name)) {
        if (attributes_of(inside(*folder, name)) != INVALID_FILE_ATTRIBUTES) names->push_back(name);
    } else {
        for (const std::string& candidate : names_in(*folder))
            if (dos_wildcard_match(name, candidate) && !is_directory_in(*folder, candidate))
                names->push_back(candidate);
    }
    return !names->empty();
}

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

bool copy_one(const CommandFolder& from_folder, const std::string& from, const CommandFolder& to_folder,
              const std::string& to) {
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

} // namespace

int dos_delete(const std::string& pattern) {
    CommandFolder folder;
    std::vector<std::string> names;
    int result = sources_of(pattern, &folder, &names) ? 0 : 1;
    for (const std::string& name : names)
        if (is_directory_in(folder, name) || !remove_entry(inside(folder, name))) result = 1;
    return result;
}

int dos_copy(const std::string& source, const std::string& destination) {
    CommandFolder from;
    std::vector<std::string> names;
    if (!sources_of(source, &from, &names)) return 1;
    CommandFolder to;
    bool into_folder = destination.empty() || open_folder(destination, &to);
    std::string target_name;
    if (!into_folder) {
        std::string target_dir = path_folder(destination);
        target_name = path_last_part(destination);
        if (target_name.empty() || !open_folder(target_dir, &to) ||
            (!has_wildcards(target_name) && names.size() > 1))
            return 1;
    } else if (destination.empty() && !open_folder(std::string(), &to)) {
        return 1;
    }
    int result = 0;
    for (const std::string& name : names) {
        std::string out = into_folder                  ? name
                          : has_wildcards(target_name) ? dos_apply_template(target_name, name)
                                                       : target_name;
        if (out.empty() || !copy_one(from, name, to, out)) result = 1;
    }
    return result;
}

int dos_rename(const std::string& source, const std::string& target) {
    if (target.empty() || path_last_separator(target) != std::string::npos) return 1;
    CommandFolder folder;
    std::vector<std::string> names;
    int result = sources_of(source, &folder, &names) ? 0 : 1;
    for (const std::string& name : names) {
        std::string to = dos_apply_template(target, name);
        std::wstring a, b;
        // DOS never renamed over an existing file: the move fails when the
        // name is taken (a change of letter case only is the same file).
        if (to.empty() || !path_to_wide(inside(folder, name).c_str(), &a) ||
            !path_to_wide(inside(folder, to).c_str(), &b) || !MoveFileExW(a.c_str(), b.c_str(), 0))
            result = 1;
    }
    return result;
}

} // namespace platform
