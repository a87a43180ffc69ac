// posix_files.cpp - the file facts tests set up or check that only POSIX
// has: modes, times, the umask and FIFOs.
#include "tests/support/files.h"

#include <string>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace testing_support {

// Asks the system about one path per call and folds failure into the return value: false from the
// checks and setters, no_mode, 0 or -1 from the readers. The readers use lstat, so a link is
// described itself and a dangling one still has a mode and times.
bool can_write(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

unsigned file_mode(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : no_mode;
}

unsigned unix_mode(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode) : 0u;
}

bool set_file_mode(const std::string& path, unsigned mode) {
    return chmod(path.c_str(), mode_t(mode)) == 0;
}

int64_t file_time(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}

int64_t file_access_time(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? int64_t(st.st_atime) : -1;
}

bool set_file_time(const std::string& path, int64_t seconds) {
    struct timeval times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    return lutimes(path.c_str(), times) == 0;
}

// umask has no way to read without setting, so the mask is 0 for a moment until the second call
// puts it back; nothing else in the process should create files meanwhile.
unsigned current_umask() {
    mode_t mask = umask(0);
    umask(mask);
    return unsigned(mask);
}

bool make_fifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

} // namespace testing_support
