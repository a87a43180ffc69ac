// files.cpp - temporary directories and whole files for tests, through
// std::filesystem only, so that the tests built for Windows have them too
// (the facts only POSIX has are posix_files.cpp's).
#include "tests/support/files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <random>
#include <vector>

namespace testing_support {

TempDir::TempDir() {
    // $TMPDIR (or /tmp; on Windows %TMP%) and a name nobody else has: made
    // with create_directory, which fails for a name that exists.
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "zoktest." + std::to_string(random() % 1000000000u);
        std::error_code ec;
        if (std::filesystem::create_directory(base / name, ec)) {
            path = (base / name).generic_string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

// Each directory gets owner rights before the iterator steps into it. Errors land in ec, since a
// destructor must not throw.
TempDir::~TempDir() {
    std::error_code ec;
    // Read-only files and directories must not keep the tree alive.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& path)
    : previous(std::filesystem::current_path().string()) {
    std::filesystem::current_path(path);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
    std::error_code ec;
    std::filesystem::current_path(previous, ec);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // An empty file sets failbit on s, not on in, and str() still returns an empty string.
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
    // symlink_status does not follow links, so a dangling link counts as existing.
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

} // namespace testing_support
