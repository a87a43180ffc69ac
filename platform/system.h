// system.h - facts about the running program and the system it runs on.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Full path of the running program's file (/proc/self/exe, else argv0 made
// absolute; GetModuleFileNameW on Windows). False when neither gives a path that fits in capacity.
bool own_path(const char* argv0, char* buffer, size_t capacity);

// The folder for the user's configuration files: $XDG_CONFIG_HOME when it
// is an absolute path, else $HOME/.config. False when neither is set.
bool user_config_directory(std::string* out);

// The folders for the system's configuration files, the most important
// first: the absolute entries of $XDG_CONFIG_DIRS (a list separated by
// colons), or /etc/xdg when it holds none.
std::vector<std::string> system_config_directories();

// The folder for the user's state (logs, history): $XDG_STATE_HOME when it
// is an absolute path, else $HOME/.local/state. False when neither is set.
bool user_state_directory(std::string* out);

// The value of an environment variable; nullptr when it is not set or empty.
const char* environment_value(const char* name);

// The user's home folder, what "~" names: $HOME on POSIX, the profile
// folder (%USERPROFILE%) on Windows; nullptr when it is not known.
const char* home_directory();

// How many processors this process may keep busy: those of its affinity
// mask (taskset, a container's cpuset), fewer when its control group's CPU
// quota grants less time than that (cgroup v2 cpu.max, v1 cpu.cfs_quota_us
// over cpu.cfs_period_us, of its own group and those above it); a quota of
// 1.5 processors counts as 2. At least 1.
int usable_processors();

// The processors a CPU quota of quota microseconds in every period of
// period microseconds keeps busy, rounded up; 0 for no limit (a quota or
// a period not above 0).
int processors_of_quota(long long quota, long long period);

// The processors the text of a cgroup v2 cpu.max file ("max 100000",
// "150000 100000") grants; 0 for no limit or a text that is none.
int processors_of_cpu_max(const char* text);

} // namespace platform
