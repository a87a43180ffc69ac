// path_claims.h - which entries of zok x may be written at the same time.
//
// Entries written on several threads at once must not meet on the disk: two
// entries of one name would race to create it, and a file whose name is a
// folder on the way to another entry's name would race with the making of
// that folder. So an entry claims its path while it is under way, and an
// entry whose path is claimed, lies below a claimed path or holds one waits
// until the claims in its way are given back: what then happens on the disk
// is what one thread does, entry after entry.
//
// Paths are compared component by component (split at the system's
// separators, '/' and on Windows '\' as well; empty and "." components
// dropped) with ASCII letter case ignored, so that a file system that
// ignores case is served as well.
#pragma once

#include <string>
#include <unordered_map>

namespace zok_cli {

struct PathClaims {
    std::unordered_map<std::string, int> whole;    // claimed paths, by key
    std::unordered_map<std::string, int> folders;  // the folders on their way
};

// The path with '/' between its components (whichever separators it had),
// empty and "." ones dropped, as the walk beneath the destination takes it.
std::string tidy_path(const std::string& path);

// The key a path is claimed and compared by: its tidy_path, letter case
// ignored.
std::string claim_key(const std::string& path);

// Whether the path of key is claimed, lies below a claimed path or holds one.
bool claim_blocked(const PathClaims& c, const std::string& key);

// Claims key (a key may be claimed more than once), and gives a claim back.
void claim(PathClaims* c, const std::string& key);
void give_back(PathClaims* c, const std::string& key);

} // namespace zok_cli
