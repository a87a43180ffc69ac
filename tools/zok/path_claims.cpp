// path_claims.cpp - the claims of the entries under way, in two counted sets:
// the claimed paths, and every folder on the way to one. A path is blocked
// when it is in either set or one of its own folders is a claimed path.
#include "tools/zok/path_claims.h"

#include <algorithm>

#include "archive/ascii.h"
#include "platform/path.h"

namespace zok_cli {

namespace {

// Calls f with each folder on the way to key ("a", "a/b" for "a/b/c"); a
// key is tidy, with '/' between its components.
template <typename F>
void each_folder(const std::string& key, F f) {
    for (size_t at = key.find('/'); at != std::string::npos; at = key.find('/', at + 1))
        f(key.substr(0, at));
}

void count(std::unordered_map<std::string, int>* set, const std::string& key, int by) {
    auto it = set->emplace(key, 0).first;
    it->second += by;
    if (it->second <= 0) set->erase(it);
}

} // namespace

std::string tidy_path(const std::string& path) {
    std::string tidy;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = at;
        while (end < path.size() && !platform::is_path_separator(path[end])) ++end;
        if (end > at && !(end - at == 1 && path[at] == '.')) {
            if (!tidy.empty()) tidy += '/';
            tidy.append(path, at, end - at);
        }
        at = end + 1;
    }
    return tidy;
}

std::string claim_key(const std::string& path) { return zok::ascii_lower_copy(tidy_path(path)); }

bool claim_blocked(const PathClaims& c, const std::string& key) {
    if (c.whole.count(key) || c.folders.count(key)) return true;
    bool blocked = false;
    each_folder(key, [&](const std::string& folder) { blocked = blocked || c.whole.count(folder); });
    return blocked;
}

void claim(PathClaims* c, const std::string& key) {
    count(&c->whole, key, 1);
    each_folder(key, [&](const std::string& folder) { count(&c->folders, folder, 1); });
}

void give_back(PathClaims* c, const std::string& key) {
    count(&c->whole, key, -1);
    each_folder(key, [&](const std::string& folder) { count(&c->folders, folder, -1); });
}

} // namespace zok_cli
