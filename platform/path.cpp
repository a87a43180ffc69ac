// path.cpp - cutting and joining paths of this system.
//
// Each cut is made at the last separator and keeps the text on either side
// as it was: doubled separators, "." and ".." mean what the system makes of
// them, and the callers print paths the way the user wrote them.
#include "platform/path.h"

#include "platform/system.h"

namespace platform {

size_t path_last_separator(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i)
        if (is_path_separator(path[i - 1])) return i - 1;
    return std::string::npos;
}

std::string path_last_part(const std::string& path) {
    size_t at = path_last_separator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string path_folder(const std::string& path) {
    size_t at = path_last_separator(path);
    if (at == std::string::npos) return std::string();
    return path.substr(0, at == 0 ? 1 : at);
}

std::string path_beside(const std::string& path, const std::string& name) {
    size_t at = path_last_separator(path);
    return at == std::string::npos ? name : path.substr(0, at + 1) + name;
}

std::string path_join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (is_path_separator(folder.back())) return folder + name;
    return folder + '/' + name;
}

size_t path_extension_dot(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t at = path_last_separator(path);
    if (dot == std::string::npos || (at != std::string::npos && dot < at)) return std::string::npos;
    return dot;
}

bool own_folder(const char* argv0, std::string* folder) {
    char own[4096];
    if (!own_path(argv0, own, sizeof own)) return false;
    *folder = path_folder(own);
    return true;
}

} // namespace platform
