// dos_files.cpp - the folders and entries of DEL, COPY and REN on POSIX.
//
// The converter runs them inside a folder full of files that came out of an
// archive, links among them. So a relative path is walked one folder at a
// time, each opened without following a link, and every name is then used
// relative to the folder's handle: a link to a folder elsewhere fails as a
// folder, and a link in the last place is an entry like any other, deleted,
// renamed or replaced, never written through, and never copied from. An
// absolute path comes from the configuration and is taken as the system
// resolves it.
#include "platform/dos_files_backend.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/ascii.h"

namespace platform::backend {

// An open folder: its handle, and whether links in it may be followed (an
// absolute path from the configuration) or not (below the current folder).
struct CommandFolder {
    int fd = -1;
    bool follow = false;
};

void close_command_folder(CommandFolder* folder) {
    if (folder == nullptr) return;
    if (folder->fd >= 0) close(folder->fd);
    delete folder;
}

std::vector<std::string> names_in(const CommandFolder& folder) {
    std::vector<std::string> names;
    int copy = dup(folder.fd);
    if (copy < 0) return names;
    DIR* dir = fdopendir(copy);
    if (dir == nullptr) {
        close(copy);
        return names;
    }
    rewinddir(dir);
    while (struct dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string entry_named(const CommandFolder& folder, const std::string& name) {
    struct stat st;
    if (fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    for (const std::string& candidate : names_in(folder))
        if (zok::equal_ignoring_ascii_case(name, candidate)) return candidate;
    return std::string();
}

CommandFolder* open_command_folder(const std::string& directory) {
    CommandFolder* folder = new (std::nothrow) CommandFolder;
    if (folder == nullptr) return nullptr;
    if (!directory.empty() && directory[0] == '/') {
        folder->fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder->follow = true;
    } else {
        folder->fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        size_t start = 0;
        while (folder->fd >= 0 && start < directory.size()) {
            size_t end = directory.find('/', start);
            if (end == std::string::npos) end = directory.size();
            std::string part = directory.substr(start, end - start);
            start = end + 1;
            if (part.empty() || part == ".") continue;
            std::string found = part == ".." ? part : entry_named(*folder, part);
            int next = found.empty() ? -1
                                     : openat(folder->fd, found.c_str(),
                                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            close(folder->fd);
            folder->fd = next;
        }
    }
    if (folder->fd >= 0) return folder;
    delete folder;
    return nullptr;
}

bool is_directory_in(const CommandFolder& folder, const std::string& name) {
    struct stat st;
    return fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool remove_entry_in(const CommandFolder& folder, const std::string& name) {
    return unlinkat(folder.fd, name.c_str(), 0) == 0;
}

bool rename_entry_in(const CommandFolder& folder, const std::string& from, const std::string& to) {
    struct stat st;
    if (to != from && fstatat(folder.fd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return false;
    return renameat(folder.fd, from.c_str(), folder.fd, to.c_str()) == 0;
}

bool copy_entry(const CommandFolder& from_folder, const std::string& from,
                const CommandFolder& to_folder, const std::string& to) {
    // O_NONBLOCK: a pipe in the source's place must not stop the copy.
    int in = openat(from_folder.fd, from.c_str(),
                    O_RDONLY | O_NONBLOCK | O_CLOEXEC | (from_folder.follow ? 0 : O_NOFOLLOW));
    if (in < 0) return false;
    struct stat source;
    if (fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
        close(in);
        return false;
    }
    struct stat existing;
    if (fstatat(to_folder.fd, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        // The same file under its own name: DOS refused to copy a file onto itself.
        if (S_ISDIR(existing.st_mode) ||
            (existing.st_dev == source.st_dev && existing.st_ino == source.st_ino) ||
            unlinkat(to_folder.fd, to.c_str(), 0) != 0) {
            close(in);
            return false;
        }
    }
    int out = openat(to_folder.fd, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0666);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        for (ssize_t done = 0; done < got && ok;) {
            ssize_t put = write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) ok = false;
            else done += put;
        }
        if (!ok) break;
    }
    if (ok) {
        struct timespec times[2] = {source.st_atim, source.st_mtim};
        futimens(out, times);
    }
    close(in);
    if (close(out) != 0) ok = false;
    if (!ok) unlinkat(to_folder.fd, to.c_str(), 0);
    return ok;
}

} // namespace platform::backend
