// posix_files.cpp - the file facts tests set up or check that only POSIX
// has: modes, times, the umask, FIFOs and files in memory.
#include "tests/support/files.h"

#include <string>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace testing_support {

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

unsigned current_umask() {
    mode_t mask = umask(0);
    umask(mask);
    return unsigned(mask);
}

unsigned set_umask(unsigned mask) { return unsigned(umask(mode_t(mask))); }

bool make_fifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

int memory_file(const std::string& bytes) {
    int fd = memfd_create("test-bytes", 0);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += size_t(n);
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace testing_support
