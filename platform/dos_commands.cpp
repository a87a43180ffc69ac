// dos_commands.cpp - the built-in DEL, COPY and REN.
//
// A command interpreter would read names as syntax (";", "$", quotes, "~");
// these functions take them as plain arguments, so a file named
// "a;rm -rf ~.zip" is only ever a name.
//
// The converter runs them inside a folder full of files that came out of an
// archive, links among them. So a relative path is walked one folder at a
// time, each opened without following a link, and every name is then used
// relative to the folder's handle: a link to a folder elsewhere fails as a
// folder, and a link in the last place is an entry like any other, deleted,
// renamed or replaced, never written through, and never copied from. An
// absolute path comes from the configuration and is taken as the system
// resolves it.
#include "platform/dos_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/ascii.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/run.h"

namespace platform {

namespace {

void split_last_dot(const std::string& s, std::string* base, std::string* ext, bool* dot) {
    size_t at = s.rfind('.');
    *dot = at != std::string::npos;
    *base = *dot ? s.substr(0, at) : s;
    *ext = *dot ? s.substr(at + 1) : std::string();
}

std::string part_template(const std::string& t, const std::string& n) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '*') {
            if (i < n.size()) out += n.substr(i);
            break;
        }
        if (t[i] == '?') {
            if (i < n.size()) out += n[i];
        } else {
            out += t[i];
        }
    }
    return out;
}

void split_path(const std::string& path, std::string* directory, std::string* name) {
    *directory = path_folder(path);
    *name = path_last_part(path);
}

// An open folder: its handle, and whether links in it may be followed (an
// absolute path from the configuration) or not (below the current folder).
struct CommandFolder {
    int fd = -1;
    bool follow = false;
};

void close_folder(CommandFolder* f) {
    if (f->fd >= 0) close(f->fd);
    f->fd = -1;
}

// The names in a folder, "." and ".." left out, in byte order.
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

// The entry of folder named name exactly, else one differing in letter case
// only; empty when there is none.
std::string entry_named(const CommandFolder& folder, const std::string& name) {
    struct stat st;
    if (fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    for (const std::string& candidate : names_in(folder))
        if (zok::equal_ignoring_ascii_case(name, candidate)) return candidate;
    return std::string();
}

// Opens a folder: an absolute one as the system resolves it, a relative one
// (empty: the current folder) one component at a time without following a
// link, each component found regardless of letter case.
bool open_folder(const std::string& directory, CommandFolder* out) {
    *out = CommandFolder{};
    if (!directory.empty() && directory[0] == '/') {
        out->fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        out->follow = true;
        return out->fd >= 0;
    }
    out->fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (out->fd < 0) return false;
    size_t start = 0;
    while (start < directory.size()) {
        size_t end = directory.find('/', start);
        if (end == std::string::npos) end = directory.size();
        std::string part = directory.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        std::string found = part == ".." ? part : entry_named(*out, part);
        int next = found.empty() ? -1
                                 : openat(out->fd, found.c_str(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(out->fd);
        out->fd = next;
        if (next < 0) return false;
    }
    return true;
}

bool is_directory_in(const CommandFolder& folder, const std::string& name) {
    struct stat st;
    return fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// The sources a pattern names, in their folder: with wildcards the
// matching entries that are not folders, without them the one entry found
// regardless of case. False when there is none.
bool sources_of(const std::string& pattern, CommandFolder* folder, std::vector<std::string>* names) {
    std::string directory, name;
    split_path(pattern, &directory, &name);
    names->clear();
    if (name.empty() || !open_folder(directory, folder)) return false;
    if (!has_wildcards(name)) {
        std::string found = entry_named(*folder, name);
        if (!found.empty()) names->push_back(found);
    } else {
        for (const std::string& candidate : names_in(*folder))
            if (dos_wildcard_match(name, candidate) && !is_directory_in(*folder, candidate))
                names->push_back(candidate);
    }
    return !names->empty();
}

// Copies one regular file between folders. The source is never a link
// below the current folder; a name in the way at the destination is
// removed first, so nothing is written through it.
bool copy_one(const CommandFolder& from_folder, const std::string& from, const CommandFolder& to_folder,
              const std::string& to) {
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

} // namespace

bool dos_wildcard_match(const std::string& pattern, const std::string& name) {
    return dos_mask_match(pattern, name, mask_rules_command_line);
}

std::string dos_apply_template(const std::string& templ, const std::string& name) {
    std::string tb, te, nb, ne;
    bool td, nd;
    split_last_dot(templ, &tb, &te, &td);
    split_last_dot(name, &nb, &ne, &nd);
    std::string base = part_template(tb, nb);
    if (!td) return base;
    std::string ext = part_template(te, ne);
    return ext.empty() ? base : base + "." + ext;
}

bool dos_find(const std::string& directory, const std::string& pattern, bool with_directories,
              std::vector<std::string>* names) {
    struct Context {
        const std::string* directory;
        const std::string* pattern;
        bool with_directories;
        std::vector<std::string>* names;
    } context{&directory, &pattern, with_directories, names};
    std::string where = directory.empty() ? "." : directory;
    IoStatus status = list_directory(
        where.c_str(),
        [](void* c, const char* name) {
            Context* x = static_cast<Context*>(c);
            if (!dos_wildcard_match(*x->pattern, name)) return;
            FileInfo info;
            if (file_info(path_join(*x->directory, name).c_str(), &info) != IoStatus::ok) return;
            if (info.is_directory && !x->with_directories) return;
            x->names->push_back(name);
        },
        &context);
    return status == IoStatus::ok;
}

int dos_delete(const std::string& pattern) {
    CommandFolder folder;
    std::vector<std::string> names;
    int result = sources_of(pattern, &folder, &names) ? 0 : 1;
    for (const std::string& name : names) {
        if (is_directory_in(folder, name) || unlinkat(folder.fd, name.c_str(), 0) != 0) result = 1;
    }
    close_folder(&folder);
    return result;
}

int dos_copy(const std::string& source, const std::string& destination) {
    CommandFolder from;
    std::vector<std::string> names;
    if (!sources_of(source, &from, &names)) {
        close_folder(&from);
        return 1;
    }
    // Into a folder (a link is no folder here, below the current one), or
    // to a name or a template in the folder of the destination.
    CommandFolder to;
    bool into_folder = destination.empty() || open_folder(destination, &to);
    std::string target_name;
    if (!into_folder) {
        std::string target_dir;
        split_path(destination, &target_dir, &target_name);
        if (target_name.empty() || !open_folder(target_dir, &to) ||
            (!has_wildcards(target_name) && names.size() > 1)) {
            close_folder(&from);
            close_folder(&to);
            return 1;
        }
    } else if (destination.empty() && !open_folder(std::string(), &to)) {
        close_folder(&from);
        return 1;
    }
    int result = 0;
    for (const std::string& name : names) {
        std::string out = into_folder                  ? name
                          : has_wildcards(target_name) ? dos_apply_template(target_name, name)
                                                       : target_name;
        if (out.empty() || !copy_one(from, name, to, out)) result = 1;
    }
    close_folder(&from);
    close_folder(&to);
    return result;
}

int dos_rename(const std::string& source, const std::string& target) {
    if (target.empty() || path_last_separator(target) != std::string::npos) return 1;
    CommandFolder folder;
    std::vector<std::string> names;
    int result = sources_of(source, &folder, &names) ? 0 : 1;
    for (const std::string& name : names) {
        std::string to = dos_apply_template(target, name);
        struct stat st;
        // DOS never renamed over an existing file.
        if (to.empty() ||
            (to != name && fstatat(folder.fd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) ||
            renameat(folder.fd, name.c_str(), folder.fd, to.c_str()) != 0)
            result = 1;
    }
    close_folder(&folder);
    return result;
}

int run_dos_command(const std::string& text) {
    std::vector<std::string> words = split_command_words(text);
    if (words.empty()) return -1;
    const std::string verb = zok::ascii_lower_copy(words[0]);
    size_t args = words.size() - 1;
    if ((verb == "del" || verb == "erase") && args == 1) return dos_delete(words[1]);
    if (verb == "copy" && (args == 1 || args == 2))
        return dos_copy(words[1], args == 2 ? words[2] : std::string());
    if ((verb == "ren" || verb == "rename") && args == 2) return dos_rename(words[1], words[2]);
    return -1;
}

} // namespace platform
