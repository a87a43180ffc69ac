// files.cpp - temporary directories, whole files and file facts for tests.
#include "tests/support/files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace testing_support {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/zoktest.XXXXXX";
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    path = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Read-only files and directories must not keep the tree alive.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(data.data(), std::streamsize(data.size()));
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found &&
           !ec;
}

void make_dirs(const std::string& path) { std::filesystem::create_directories(path); }

std::vector<std::string> directory_names(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(path, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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
