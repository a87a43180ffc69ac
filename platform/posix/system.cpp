// system.cpp - the running program's own file, the user's and the system's
// configuration folders, the user's state folder, the environment and the
// processors the program may use.
//
// The self-extractors read their own executable to find the appended archive,
// so own_path must name the real file: /proc/self/exe first, which survives
// any argv[0], and only without /proc a path worked out from argv[0] the way
// a shell would have found it.
//
// The processors present are not the processors a program may keep busy: a
// process bound to two of sixteen (taskset, a container's cpuset) or given
// two processors' time by its control group gains nothing from sixteen
// threads but their memory. The affinity mask says where the process may
// run; the control group's quota says how much time it gets there, in each
// group from its own up to the top of its hierarchy, and the tightest
// counts.
#include "platform/system.h"

#include <sched.h>

#include <climits>
#include <cstdio>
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

const char* home_directory() { return environment_value("HOME"); }

namespace {

// The first line of a small file (its line end kept); false when it cannot
// be read.
bool read_first_line(const std::string& path, char* buffer, size_t capacity) {
    FILE* f = fopen(path.c_str(), "re");
    if (f == nullptr) return false;
    const bool read = fgets(buffer, static_cast<int>(capacity), f) != nullptr;
    fclose(f);
    return read;
}

// Whether word is one of the comma-separated words of list.
bool among(const std::string& list, const char* word) {
    const size_t length = strlen(word);
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        if (end - at == length && list.compare(at, length, word) == 0) return true;
        at = end + 1;
    }
    return false;
}

// Where a control group hierarchy is: the folder it is mounted on and the
// process's own group in it. controller null: the unified (v2) hierarchy;
// else the v1 hierarchy that holds that controller.
struct GroupPlace {
    std::string mount;  // the hierarchy's mount point
    std::string group;  // the process's group, a folder at or below mount
};

bool find_group(const char* controller, GroupPlace* place) {
    std::string path;  // of the group, as /proc/self/cgroup names it
    bool found = false;
    FILE* f = fopen("/proc/self/cgroup", "re");
    if (f == nullptr) return false;
    char* line = nullptr;
    size_t capacity = 0;
    for (ssize_t n; !found && (n = getline(&line, &capacity, f)) > 0;) {
        std::string text(line, size_t(n));
        if (text.back() == '\n') text.pop_back();
        const size_t first = text.find(':'), second = text.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = text.substr(first + 1, second - first - 1);
        found = controller == nullptr ? text.compare(0, first, "0") == 0 && controllers.empty()
                                      : among(controllers, controller);
        if (found) path = text.substr(second + 1);
    }
    fclose(f);
    if (!found) {
        free(line);
        return false;
    }
    // mountinfo: id parent device root mount-point options [tags] - type source options
    found = false;
    f = fopen("/proc/self/mountinfo", "re");
    if (f == nullptr) {
        free(line);
        return false;
    }
    for (ssize_t n; !found && (n = getline(&line, &capacity, f)) > 0;) {
        std::string text(line, size_t(n));
        if (text.back() == '\n') text.pop_back();
        const size_t dash = text.find(" - ");
        if (dash == std::string::npos) continue;
        char root[PATH_MAX], mount[PATH_MAX], type[64], options[1024];
        if (sscanf(text.c_str(), "%*s %*s %*s %4095s %4095s", root, mount) != 2) continue;
        if (sscanf(text.c_str() + dash + 3, "%63s %*s %1023s", type, options) != 2) continue;
        if (controller == nullptr ? strcmp(type, "cgroup2") != 0
                                  : strcmp(type, "cgroup") != 0 || !among(options, controller))
            continue;
        found = true;
        // A container sees its own group as the root of the mount.
        std::string inside = path;
        const size_t root_length = strlen(root);
        if (strcmp(root, "/") != 0 && inside.compare(0, root_length, root) == 0)
            inside = inside.substr(root_length);
        place->mount = mount;
        place->group = inside == "/" ? place->mount : place->mount + inside;
    }
    fclose(f);
    free(line);
    return found;
}

// The fewest processors the quotas of the group and of the groups above it
// in its hierarchy grant; 0 when none is set. quota_of reads one group's.
int tightest_quota(const GroupPlace& place, int (*quota_of)(const std::string& group)) {
    int tightest = 0;
    std::string group = place.group;
    for (;;) {
        const int n = quota_of(group);
        if (n > 0 && (tightest == 0 || n < tightest)) tightest = n;
        if (group.size() <= place.mount.size()) break;
        group = group.substr(0, group.rfind('/'));
    }
    return tightest;
}

int cpu_max_of(const std::string& group) {
    char text[128];
    return read_first_line(group + "/cpu.max", text, sizeof text) ? processors_of_cpu_max(text) : 0;
}

int cfs_quota_of(const std::string& group) {
    char quota[64], period[64];
    if (!read_first_line(group + "/cpu.cfs_quota_us", quota, sizeof quota) ||
        !read_first_line(group + "/cpu.cfs_period_us", period, sizeof period))
        return 0;
    return processors_of_quota(strtoll(quota, nullptr, 10), strtoll(period, nullptr, 10));
}

} // namespace

int processors_of_quota(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    const long long n = (quota + period - 1) / period;
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

int processors_of_cpu_max(const char* text) {
    // "max" or a number of microseconds, then the period.
    char* end = nullptr;
    const long long quota = strtoll(text, &end, 10);
    if (end == text || (*end != ' ' && *end != '\t')) return 0;
    const char* rest = end;
    const long long period = strtoll(rest, &end, 10);
    if (end == rest) return 0;
    return processors_of_quota(quota, period);
}

int usable_processors() {
    int n = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    // More processors than a cpu_set_t holds: the ones online.
    if (n <= 0) n = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    if (n <= 0) n = 1;
    GroupPlace place;
    for (const char* controller : {static_cast<const char*>(nullptr), "cpu"}) {
        if (!find_group(controller, &place)) continue;
        const int granted = tightest_quota(place, controller == nullptr ? cpu_max_of : cfs_quota_of);
        if (granted > 0 && granted < n) n = granted;
    }
    return n;
}

} // namespace platform
