// system.h - facts about the running program and the system it runs on.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Full path of the running program's file (/proc/self/exe, else argv0 made
// absolute). False when neither gives a path that fits in capacity.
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

} // namespace platform
