// files.h - temporary directories, whole files and the file facts tests
// set up or check (modes, times, FIFOs), so that tests need no system
// header for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when
// the object goes away.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Makes path the current folder for the life of the object, then goes back
// to the one before, also when a failed assertion ends the test early.
struct ScopedCurrentFolder {
    std::string previous;
    explicit ScopedCurrentFolder(const std::string& path);
    ~ScopedCurrentFolder();
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);
bool file_exists(const std::string& path);
void make_dirs(const std::string& path);

// The names in a directory (not "." and ".."), sorted; none when it cannot
// be read.
std::vector<std::string> directory_names(const std::string& path);

// Whether this process may write path: by its mode, or as root.
bool can_write(const std::string& path);

// What file_mode gives for a name that is not there.
constexpr unsigned no_mode = 0xFFFFu;

// The permission bits (07777) of the name itself: a link is not followed.
unsigned file_mode(const std::string& path);
// The whole mode of the name itself, file type bits and permission bits,
// as a Unix archive stores it; 0 when it is not there.
unsigned unix_mode(const std::string& path);
// Sets the permission bits of path (of a link's target).
bool set_file_mode(const std::string& path, unsigned mode);

// The modification time of the name itself in seconds since 1970; -1 when
// it is not there.
int64_t file_time(const std::string& path);
// The access time, the same way.
int64_t file_access_time(const std::string& path);
// Sets the access and modification times of the name itself.
bool set_file_time(const std::string& path, int64_t seconds);

// The process's file mode creation mask, read without changing it.
unsigned current_umask();

// Makes a FIFO (a named pipe) of mode 0600.
bool make_fifo(const std::string& path);

} // namespace testing_support
