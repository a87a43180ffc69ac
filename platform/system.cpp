// system.cpp - the running program's own file, the user's and the system's
// configuration folders, the user's state folder and the environment.
//
// The self-extractors read their own executable to find the appended archive,
// so own_path must name the real file: /proc/self/exe first, which survives
// any argv[0], and only without /proc a path worked out from argv[0] the way
// a shell would have found it.
#include "platform/system.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

bool copy_fitting(const char* path, char* buffer, size_t capacity) {
    size_t length = strlen(path);
    if (length == 0 || length >= capacity) return false;
    memcpy(buffer, path, length + 1);
    return true;
}

// Joins directory and name into out (PATH_MAX bytes); false when too long.
bool join(const char* directory, size_t directory_length, const char* name, char* out) {
    size_t name_length = strlen(name);
    if (directory_length + 1 + name_length >= PATH_MAX) return false;
    memcpy(out, directory, directory_length);
    out[directory_length] = '/';
    memcpy(out + directory_length + 1, name, name_length + 1);
    return true;
}

// A bare program name was found along PATH; the first executable match wins.
bool search_path(const char* name, char* out) {
    const char* path = getenv("PATH");
    if (path == nullptr) return false;
    while (*path != '\0') {
        const char* end = strchr(path, ':');
        size_t length = end ? static_cast<size_t>(end - path) : strlen(path);
        // An empty PATH element means the current directory.
        bool joined = length == 0 ? join(".", 1, name, out) : join(path, length, name, out);
        if (joined && access(out, X_OK) == 0) return true;
        if (end == nullptr) break;
        path = end + 1;
    }
    return false;
}

} // namespace

bool own_path(const char* argv0, char* buffer, size_t capacity) {
    char found[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", found, sizeof found - 1);
    if (n > 0 && static_cast<size_t>(n) < sizeof found - 1) {  // not cut short
        found[n] = '\0';
        return copy_fitting(found, buffer, capacity);
    }
    if (argv0 == nullptr || *argv0 == '\0') return false;
    char candidate[PATH_MAX];
    if (strchr(argv0, '/') != nullptr) {
        if (strlen(argv0) >= sizeof candidate) return false;
        memcpy(candidate, argv0, strlen(argv0) + 1);
    } else if (!search_path(argv0, candidate)) {
        return false;
    }
    char resolved[PATH_MAX];
    if (realpath(candidate, resolved) != nullptr) return copy_fitting(resolved, buffer, capacity);
    if (candidate[0] == '/') return copy_fitting(candidate, buffer, capacity);
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    if (!join(cwd, strlen(cwd), candidate, resolved)) return false;
    return copy_fitting(resolved, buffer, capacity);
}

namespace {

// An XDG base folder: the variable when it holds an absolute path (unset,
// empty and relative values are ignored, as the base directory rules say),
// else the default below $HOME.
bool base_directory(const char* variable, const char* below_home, std::string* out) {
    const char* xdg = getenv(variable);
    if (xdg != nullptr && xdg[0] == '/') {
        *out = xdg;
        return true;
    }
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0') return false;
    *out = std::string(home) + below_home;
    return true;
}

} // namespace

bool user_config_directory(std::string* out) {
    return base_directory("XDG_CONFIG_HOME", "/.config", out);
}

std::vector<std::string> system_config_directories() {
    std::vector<std::string> folders;
    const char* list = getenv("XDG_CONFIG_DIRS");
    for (const char* at = list; at != nullptr && *at != '\0';) {
        const char* end = strchr(at, ':');
        size_t length = end ? static_cast<size_t>(end - at) : strlen(at);
        if (length > 0 && at[0] == '/') folders.emplace_back(at, length);
        at = end ? end + 1 : nullptr;
    }
    if (folders.empty()) folders.push_back("/etc/xdg");
    return folders;
}

bool user_state_directory(std::string* out) {
    return base_directory("XDG_STATE_HOME", "/.local/state", out);
}

const char* environment_value(const char* name) {
    const char* value = getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace platform
