// file.cpp - DOS-style file handles, attributes and times over POSIX calls.
//
// Each function is one or two system calls with errno folded into IoStatus.
// The self-extractor stubs link this file, so it stays plain C-level code:
// no iostreams, no exceptions, no containers, nothing that needs a static
// constructor. File calls pass through the fault seam, which is inert
// outside the test build. A call that fails as a failing device does asks
// the program's device error handler (device_error.h), which may have it
// made again; without a handler it fails like any other. A call that a
// signal interrupted is made again only when the program goes on (the
// interruption handler of device_error.h), so a request to end reaches a
// run blocked in an open of a FIFO or a read of a hung network file system.
#include "platform/file.h"

#include "platform/beneath.h"

#include "platform/device_error.h"
#include "platform/fault_seam.h"
#include "platform/file_backend.h"
#include "platform/posix/device_errno.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using backend::ReadRecovery;
using backend::recover_read;

namespace {

IoStatus status_from_errno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return IoStatus::not_found;
    case EEXIST:
        return IoStatus::exists;
    case EACCES:
    case EPERM:
    case EROFS:
        return IoStatus::denied;
    case EISDIR:
        return IoStatus::is_directory;
    case EINTR:
        return IoStatus::interrupted;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return IoStatus::disk_full;
    default:
        return IoStatus::io_error;
    }
}

IoStatus last_error() { return status_from_errno(errno); }

// A call that a signal interrupted is made again only when the program
// goes on (device_error.h); errno stays EINTR otherwise, which the callers
// report as IoStatus::interrupted.
bool again_after(int error) {
    if (error != EINTR) return false;
    bool again = go_on_after_interruption();
    errno = error;
    return again;
}

// Opens, asking the device error handler at a device error; a call that
// only opens has nothing to ignore, so an ignored error fails it.
// A relative path is taken beneath the folder at_fd (AT_FDCWD: the current
// one).
int open_asking(int at_fd, const char* path, int flags, mode_t mode, FaultCall call) {
    for (;;) {
        int injected = injected_device_error(call);
        int fd = -1;
        if (injected != 0) errno = injected;
        else fd = openat(at_fd, path, flags, mode);
        if (fd >= 0) return fd;
        int error = errno;
        if (error == EINTR) {
            if (again_after(error)) continue;
            errno = error;
            return -1;
        }
        if (answer_device_error(error, -1) == DeviceAnswer::retry) continue;
        errno = error;
        return -1;
    }
}

IoStatus create_with(int at_fd, const char* path, uint8_t attributes, int extra_flags, File* out,
                     bool owner_only = false) {
    out->fd = -1;
    mode_t mode = owner_only ? 0600 : (attributes & zok::dos_attr_read_only) ? 0444 : 0666;
    int fd = open_asking(at_fd, path, O_WRONLY | O_CREAT | O_CLOEXEC | extra_flags, mode,
                         FaultCall::create);
    if (fd < 0) return last_error();
    out->fd = fd;
    return IoStatus::ok;
}

// mkdir beneath at_fd, asking the device error handler; 0 or the error
// number.
int mkdir_asking(int at_fd, const char* path) {
    for (;;) {
        int injected = injected_device_error(FaultCall::make_directory);
        if (injected == 0 && mkdirat(at_fd, path, 0777) == 0) return 0;
        int error = injected != 0 ? injected : errno;
        if (answer_device_error(error, -1) != DeviceAnswer::retry) return error;
    }
}

constexpr uint16_t dos_date_min = (0 << 9) | (1 << 5) | 1;          // 1980-01-01
constexpr uint16_t dos_time_min = 0;                                // 00:00:00
constexpr uint16_t dos_date_max = (127 << 9) | (12 << 5) | 31;      // 2107-12-31
constexpr uint16_t dos_time_max = (23 << 11) | (59 << 5) | (58 / 2); // 23:59:58

// What file_info tells of a name, from its status.
void info_from_stat(const struct stat& st, FileInfo* out) {
    out->is_directory = S_ISDIR(st.st_mode);
    out->is_regular = S_ISREG(st.st_mode);
    out->is_link = S_ISLNK(st.st_mode);
    out->size = static_cast<uint64_t>(st.st_size);
    if (out->is_directory) out->attributes |= zok::dos_attr_directory;
    if ((st.st_mode & S_IWUSR) == 0) out->attributes |= zok::dos_attr_read_only;
    out->mode = static_cast<uint16_t>(st.st_mode & 0xFFFF);
    out->read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    out->device = static_cast<uint64_t>(st.st_dev);
    out->inode = static_cast<uint64_t>(st.st_ino);
    unix_to_dos_time(static_cast<int64_t>(st.st_mtime), &out->dos_time, &out->dos_date);
}

int compare_names(const void* a, const void* b) {
    // strcmp compares as unsigned char: byte order, independent of locale.
    return strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

} // namespace

IoStatus file_open_read(const char* path, File* out) {
    out->fd = -1;
    int fd = open_asking(AT_FDCWD, path, O_RDONLY | O_CLOEXEC, 0, FaultCall::open);
    if (fd < 0) return last_error();
    // Linux opens a directory for reading without complaint; DOS never did.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return IoStatus::is_directory;
    }
    out->fd = fd;
    return IoStatus::ok;
}

IoStatus file_create(const char* path, uint8_t attributes, File* out) {
    return create_with(AT_FDCWD, path, attributes, O_TRUNC, out);
}

IoStatus file_create_new(const char* path, uint8_t attributes, File* out, bool owner_only) {
    // O_EXCL also refuses a symbolic link, dangling or not.
    return create_with(AT_FDCWD, path, attributes, O_EXCL, out, owner_only);
}

IoStatus file_create_scratch(const char* directory, File* out) {
    out->fd = -1;
    int fd;
    do {
        fd = open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && again_after(errno));
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, unlinked at once.
        char path[4096];
        int n = std::snprintf(path, sizeof path, "%s/.zok-scratch-XXXXXX", directory);
        if (n < 0 || size_t(n) >= sizeof path) return IoStatus::io_error;
        fd = mkostemp(path, O_CLOEXEC);
        if (fd >= 0) unlink(path);
    }
    if (fd < 0) return last_error();
    out->fd = fd;
    return IoStatus::ok;
}

bool file_create_unnamed(const char* directory, File* out) {
    out->fd = -1;
    if (fault_for(FaultCall::unnamed) == FaultAction::unsupported) return false;
    int fd;
    do {
        fd = open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // Without the privilege of naming a descriptor, only /proc can name it
    // later: without /proc the file could never get a name.
    struct stat st;
    if (stat("/proc/self/fd", &st) != 0) {
        close(fd);
        return false;
    }
    out->fd = fd;
    return true;
}

IoStatus file_link_unnamed(File f, const char* path) {
    // Naming a descriptor takes a privilege (AT_EMPTY_PATH); the process's
    // own entry in /proc names it for anyone who may open it.
    if (linkat(f.fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return IoStatus::ok;
    if (errno == EEXIST) return IoStatus::exists;
    char own[64];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", f.fd);
    if (linkat(AT_FDCWD, own, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return IoStatus::ok;
    return last_error();
}

IoStatus file_create_anew(const char* path, uint8_t attributes, File* out, bool owner_only) {
    out->fd = -1;
    struct stat st;
    if (lstat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return IoStatus::is_directory;
        if (S_ISREG(st.st_mode) && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0)
            return last_error();
        if (unlink(path) != 0 && errno != ENOENT) return last_error();
    }
    // Whatever appears under the name meanwhile is refused, never written.
    return create_with(AT_FDCWD, path, attributes, O_EXCL, out, owner_only);
}

IoStatus file_read(File f, void* buffer, size_t size, size_t* got) {
    *got = 0;
    FaultAction fault = fault_for(FaultCall::read);
    if (fault == FaultAction::fail) return IoStatus::io_error;
    for (;;) {
        ssize_t n = -1;
        if (fault == FaultAction::device_error) {
            errno = fault_errno();
            fault = FaultAction::none;
        } else {
            n = read(f.fd, buffer, size);
        }
        if (n >= 0) {
            *got = static_cast<size_t>(n);
            return IoStatus::ok;
        }
        int error = errno;
        if (error == EINTR) {
            if (again_after(error)) continue;
            return IoStatus::interrupted;
        }
        switch (recover_read(error, f)) {
        case ReadRecovery::retry: continue;
        case ReadRecovery::zeros:
            memset(buffer, 0, size);
            *got = size;
            return IoStatus::ok;
        case ReadRecovery::fail: return status_from_errno(error);
        }
    }
}

IoStatus file_read_at(File f, uint64_t position, void* buffer, size_t size, size_t* got) {
    *got = 0;
    FaultAction fault = fault_for(FaultCall::read);
    if (fault == FaultAction::fail) return IoStatus::io_error;
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    while (*got < size) {
        ssize_t n = -1;
        if (fault == FaultAction::device_error) {
            errno = fault_errno();
            fault = FaultAction::none;
        } else {
            n = pread(f.fd, bytes + *got, size - *got, static_cast<off_t>(position + *got));
        }
        if (n < 0) {
            int error = errno;
            if (error == EINTR) {
                if (again_after(error)) continue;
                return IoStatus::interrupted;
            }
            switch (recover_read(error, f)) {
            case ReadRecovery::retry: continue;
            case ReadRecovery::zeros:
                memset(bytes + *got, 0, size - *got);
                *got = size;
                return IoStatus::ok;
            case ReadRecovery::fail: return status_from_errno(error);
            }
        }
        if (n == 0) break;
        *got += static_cast<size_t>(n);
    }
    return IoStatus::ok;
}

IoStatus file_seek(File f, uint32_t position) {
    if (lseek(f.fd, static_cast<off_t>(position), SEEK_SET) < 0) return last_error();
    return IoStatus::ok;
}

IoStatus file_skip(File f, int64_t delta) {
    if (lseek(f.fd, static_cast<off_t>(delta), SEEK_CUR) < 0) return last_error();
    return IoStatus::ok;
}

IoStatus file_tell(File f, uint32_t* position) {
    *position = 0;
    off_t at = lseek(f.fd, 0, SEEK_CUR);
    if (at < 0) return last_error();
    // A position a 32-bit caller cannot hold is an error, not a silent wrap.
    if (static_cast<uint64_t>(at) > 0xFFFFFFFFu) return IoStatus::io_error;
    *position = static_cast<uint32_t>(at);
    return IoStatus::ok;
}

IoStatus file_size(File f, uint64_t* size) {
    *size = 0;
    struct stat st;
    if (fstat(f.fd, &st) != 0) return last_error();
    *size = static_cast<uint64_t>(st.st_size);
    return IoStatus::ok;
}

namespace {

// mktime reads the zone again on every call (with TZ unset, a stat of the
// zone file, under the C library's lock), and an extractor's files share
// few times: once asked, the conversions are kept, each as (seconds -
// conversion_base) << 32 | the DOS date and time, in a slot picked by the
// latter. A slot's one word is read and written at once, so threads may
// share the table; 0 is no conversion, as no DOS time converts to the base
// itself. The switch is a plain flag, set before any thread starts: in a
// program that never sets it, the keeping is no code at all.
constexpr int64_t conversion_base = 315532800 - 2 * 86400;  // 1979-12-30, before any zone's 1980
bool keeping_conversions = false;
std::atomic<uint64_t> conversions[64];

std::atomic<uint64_t>& conversion_slot(uint32_t dos) { return conversions[(dos * 2654435761u) >> 26]; }

} // namespace

void keep_dos_time_conversions() { keeping_conversions = true; }

IoStatus file_set_dos_time(File f, uint16_t dos_time, uint16_t dos_date) {
    const uint32_t dos = uint32_t(dos_date) << 16 | dos_time;
    const bool keeping = keeping_conversions;
    const uint64_t kept = keeping ? conversion_slot(dos).load(std::memory_order_relaxed) : 0;
    time_t seconds = kept != 0 && uint32_t(kept) == dos ? time_t(conversion_base + int64_t(kept >> 32))
                                                         : static_cast<time_t>(-1);
    if (seconds == static_cast<time_t>(-1)) {
        struct tm moment;
        memset(&moment, 0, sizeof moment);
        moment.tm_sec = (dos_time & 0x1F) * 2;
        moment.tm_min = (dos_time >> 5) & 0x3F;
        moment.tm_hour = dos_time >> 11;
        // Day and month 0 do not exist; read them as the first, as a zero
        // date word (1980-00-00) would otherwise land in 1979.
        int day = dos_date & 0x1F;
        int month = (dos_date >> 5) & 0x0F;
        moment.tm_mday = day == 0 ? 1 : day;
        moment.tm_mon = (month == 0 ? 1 : month) - 1;
        moment.tm_year = (dos_date >> 9) + 1980 - 1900;
        moment.tm_isdst = -1;
        seconds = mktime(&moment);
        if (seconds == static_cast<time_t>(-1)) return IoStatus::io_error;
        const int64_t above = int64_t(seconds) - conversion_base;
        if (keeping && above > 0 && above <= int64_t(0xFFFFFFFFu))
            conversion_slot(dos).store(uint64_t(above) << 32 | dos, std::memory_order_relaxed);
    }
    struct timespec times[2];
    times[0].tv_sec = seconds;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    for (;;) {
        if (futimens(f.fd, times) == 0) return IoStatus::ok;
        int error = errno;
        switch (answer_device_error(error, f.fd)) {
        case DeviceAnswer::retry: continue;
        case DeviceAnswer::ignore: return IoStatus::ok;
        default: return status_from_errno(error);
        }
    }
}

void file_close(File* f) {
    if (f->fd >= 0) close(f->fd);  // no retry on EINTR: the descriptor is gone
    f->fd = -1;
}

IoStatus file_close_checked(File* f) {
    if (f->fd < 0) return IoStatus::ok;
    // The descriptor is gone whatever close answers, so there is nothing to
    // retry; EINTR means the data went out all the same.
    int result = close(f->fd);
    f->fd = -1;
    if (result != 0 && errno != EINTR) return last_error();
    return IoStatus::ok;
}

IoStatus file_delete(const char* path) {
    if (unlink(path) != 0) return last_error();
    return IoStatus::ok;
}

IoStatus file_rename(const char* from, const char* to) {
    if (rename(from, to) != 0) return last_error();
    return IoStatus::ok;
}

IoStatus file_rename_new(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return IoStatus::ok;
    if (errno != EINVAL && errno != ENOSYS) return last_error();
    // A file system without the no-replace rename (some network ones):
    // a hard link is made only where no name is, then the old name goes.
    if (link(from, to) != 0) return last_error();
    unlink(from);
    return IoStatus::ok;
}

IoStatus make_directory(const char* path) {
    int error = mkdir_asking(AT_FDCWD, path);
    return error == 0 ? IoStatus::ok : status_from_errno(error);
}

IoStatus make_parent_directories(const char* path) {
    char prefix[4096];
    for (size_t i = 1; path[i] != '\0'; ++i) {
        if (path[i] != '/' || path[i - 1] == '/') continue;
        if (i >= sizeof prefix) return IoStatus::not_found;
        memcpy(prefix, path, i);
        prefix[i] = '\0';
        int error = mkdir_asking(AT_FDCWD, prefix);
        if (error == 0) continue;
        struct stat st;
        if (error == EEXIST && stat(prefix, &st) == 0 && S_ISDIR(st.st_mode)) continue;
        return status_from_errno(error == EEXIST ? ENOTDIR : error);
    }
    return IoStatus::ok;
}

bool directory_exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

IoStatus file_info(const char* path, FileInfo* out) {
    *out = FileInfo{};
    struct stat st;
    if (lstat(path, &st) != 0) return last_error();
    info_from_stat(st, out);
    return IoStatus::ok;
}

IoStatus file_info_followed(const char* path, FileInfo* out) {
    *out = FileInfo{};
    struct stat st;
    if (stat(path, &st) != 0) return last_error();
    info_from_stat(st, out);
    return IoStatus::ok;
}

IoStatus list_directory(const char* path, void (*visit)(void* context, const char* name),
                        void* context) {
    DIR* dir = opendir(path);
    if (dir == nullptr) return last_error();
    char** names = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    bool out_of_memory = false;
    for (;;) {
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (entry == nullptr) break;
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        if (count == capacity) {
            size_t grown = capacity == 0 ? 32 : capacity * 2;
            void* bigger = realloc(names, grown * sizeof *names);
            if (bigger == nullptr) {
                out_of_memory = true;
                break;
            }
            names = static_cast<char**>(bigger);
            capacity = grown;
        }
        char* copy = strdup(name);
        if (copy == nullptr) {
            out_of_memory = true;
            break;
        }
        names[count++] = copy;
    }
    int read_error = errno;
    closedir(dir);
    IoStatus status = IoStatus::ok;
    if (out_of_memory || read_error != 0) {
        // A partial listing would silently drop files: report it instead.
        status = out_of_memory ? IoStatus::io_error : status_from_errno(read_error);
    } else {
        if (count > 1) qsort(names, count, sizeof *names, compare_names);
        for (size_t i = 0; i < count; ++i) visit(context, names[i]);
    }
    for (size_t i = 0; i < count; ++i) free(names[i]);
    free(names);
    return status;
}

void unix_to_dos_time(int64_t seconds, uint16_t* dos_time, uint16_t* dos_date) {
    struct tm moment;
    time_t when = static_cast<time_t>(seconds);
    bool converted = static_cast<int64_t>(when) == seconds && localtime_r(&when, &moment) != nullptr;
    int year = converted ? moment.tm_year + 1900 : (seconds < 0 ? 0 : 9999);
    if (year < 1980) {
        *dos_time = dos_time_min;
        *dos_date = dos_date_min;
        return;
    }
    if (year > 2107) {
        *dos_time = dos_time_max;
        *dos_date = dos_date_max;
        return;
    }
    // A leap second (tm_sec 60) still fits the 5-bit field as 30.
    *dos_time = static_cast<uint16_t>((moment.tm_hour << 11) | (moment.tm_min << 5) |
                                      (moment.tm_sec / 2));
    *dos_date = static_cast<uint16_t>(((year - 1980) << 9) | ((moment.tm_mon + 1) << 5) |
                                      moment.tm_mday);
}

// ---- beneath a folder -------------------------------------------------------

namespace {

// Opens the folder name, one component inside at_fd, without following a
// link at it, asking the device error handler at a device error. Folder
// opens are not counted by the fault seam: its counts are of the files.
IoStatus open_folder_at(int at_fd, const char* name, int* out) {
    for (;;) {
        int fd = openat(at_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            *out = fd;
            return IoStatus::ok;
        }
        int error = errno;
        if (error == EINTR) {
            if (again_after(error)) continue;
            return IoStatus::interrupted;
        }
        if (error == ELOOP || error == ENOTDIR) {
            // A link, or something that is no folder.
            struct stat st;
            if (fstatat(at_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                return IoStatus::link_in_path;
            return IoStatus::not_found;
        }
        if (answer_device_error(error, -1) == DeviceAnswer::retry) continue;
        return status_from_errno(error);
    }
}

// Walks count bytes of relative_path from the folder at_fd, one component
// at a time, making the missing ones when make is set; *out is the folder
// reached (a new descriptor, at_fd itself duplicated when there is nothing
// to walk). at_fd is the caller's: only the descriptors of the steps are
// closed on the way.
IoStatus walk_beneath(int at_fd, const char* relative_path, size_t count, bool make, int* out) {
    int current = at_fd;
    char component[256];
    for (size_t at = 0; at < count;) {
        size_t end = at;
        while (end < count && relative_path[end] != '/') ++end;
        size_t length = end - at;
        const char* part = relative_path + at;
        at = end + 1;
        if (length == 0 || (length == 1 && part[0] == '.')) continue;
        IoStatus status = IoStatus::not_found;
        int next = -1;
        if (length < sizeof component) {
            memcpy(component, part, length);
            component[length] = '\0';
            status = open_folder_at(current, component, &next);
            if (status == IoStatus::not_found && make) {
                int error = mkdir_asking(current, component);
                status = error == 0 || error == EEXIST ? open_folder_at(current, component, &next)
                                                       : status_from_errno(error);
            }
        }
        if (current != at_fd) close(current);
        if (status != IoStatus::ok) return status;
        current = next;
    }
    if (current == at_fd) current = openat(at_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (current < 0) return last_error();
    *out = current;
    return IoStatus::ok;
}

} // namespace

IoStatus folder_open(const char* path, Folder* out) {
    out->handle.fd = -1;
    int fd;
    do {
        fd = openat(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && again_after(errno));
    if (fd < 0) return last_error();
    out->handle.fd = fd;
    return IoStatus::ok;
}

IoStatus folder_open_parent(const Folder& base, const char* relative_path, bool make, Folder* out,
                            const char** name) {
    out->handle.fd = -1;
    const char* slash = strrchr(relative_path, '/');
    *name = slash ? slash + 1 : relative_path;
    size_t count = slash ? size_t(slash - relative_path) : 0;
    return walk_beneath(base.handle.fd, relative_path, count, make, &out->handle.fd);
}

IoStatus folder_open_beneath(const Folder& base, const char* relative_path, bool make, Folder* out) {
    out->handle.fd = -1;
    return walk_beneath(base.handle.fd, relative_path, strlen(relative_path), make, &out->handle.fd);
}

IoStatus file_create_new_at(const Folder& f, const char* name, uint8_t attributes, File* out,
                            bool owner_only) {
    // O_EXCL refuses a link at the name too, dangling or not.
    return create_with(f.handle.fd, name, attributes, O_EXCL | O_NOFOLLOW, out, owner_only);
}

IoStatus make_directory_at(const Folder& f, const char* name) {
    int error = mkdir_asking(f.handle.fd, name);
    return error == 0 ? IoStatus::ok : status_from_errno(error);
}

FileKind file_kind_at(const Folder& f, const char* name) {
    struct stat st;
    if (fstatat(f.handle.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return FileKind::none;
    if (S_ISREG(st.st_mode)) return FileKind::regular;
    if (S_ISDIR(st.st_mode)) return FileKind::folder;
    if (S_ISLNK(st.st_mode)) return FileKind::link;
    return FileKind::other;
}

bool file_writable_at(const Folder& f, const char* name) {
    return faccessat(f.handle.fd, name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

IoStatus file_rename_at(const Folder& f, const char* from, const char* to) {
    if (renameat(f.handle.fd, from, f.handle.fd, to) != 0) return last_error();
    return IoStatus::ok;
}

IoStatus file_delete_at(const Folder& f, const char* name) {
    if (unlinkat(f.handle.fd, name, 0) != 0) return last_error();
    return IoStatus::ok;
}

IoStatus remove_directory_at(const Folder& f, const char* name) {
    if (unlinkat(f.handle.fd, name, AT_REMOVEDIR) != 0) return last_error();
    return IoStatus::ok;
}

// ---- what the shared file calls ask of the system ---------------------------

namespace backend {

IoStatus file_write_all(File f, const unsigned char* data, size_t size, size_t* done,
                        bool inject_device_error) {
    const int fd = f.fd;
    int injected = inject_device_error ? fault_errno() : 0;
    *done = 0;
    while (*done < size) {
        ssize_t n = -1;
        if (injected != 0) {
            errno = injected;
            injected = 0;
        } else {
            n = write(fd, data + *done, size - *done);
        }
        if (n > 0) {
            *done += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) return IoStatus::disk_full;
        int error = errno;
        if (error == EINTR) {
            if (again_after(error)) continue;
            return IoStatus::interrupted;
        }
        switch (answer_device_error(error, fd)) {
        case DeviceAnswer::retry: continue;
        case DeviceAnswer::ignore: return IoStatus::ok;
        default: return status_from_errno(error);
        }
    }
    return IoStatus::ok;
}

} // namespace backend

} // namespace platform
