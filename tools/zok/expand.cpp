// expand.cpp - expanding "*" and "?" in zok's file arguments.
#include "tools/zok/expand.h"

#include <utility>

#include "platform/dos_mask.h"
#include "platform/file.h"
#include "platform/path.h"

namespace zok_cli {

namespace {

using zok::write::InputPath;

// The whole listing is gathered before it is returned, so no listing is still under way while
// expand_in goes deeper. An empty directory means the current one.
std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    platform::list_directory(
        directory.empty() ? "." : directory.c_str(),
        [](void* c, const char* name) {
            static_cast<std::vector<std::string>*>(c)->push_back(name);
        },
        &names);
    return names;
}

// One argument's walk, shared by every level of the recursion: only way_down and the list behind
// out change on the way.
struct Expansion {
    std::string folder;  // of the argument (-C)
    std::string mask;
    bool recurse = false;
    bool follow_links = false;
    // The directories gone into, by device and inode.
    std::vector<std::pair<uint64_t, uint64_t>> way_down;
    std::vector<InputPath>* out = nullptr;
};

// directory is relative to the expansion's folder.
void expand_in(Expansion& x, const std::string& directory) {
    for (const std::string& name : names_in(platform::path_inside(x.folder, directory))) {
        const std::string path = platform::path_join(directory, name);
        // path, relative to the folder, is what goes into the result; disk is the same entry as
        // the file system calls need it.
        const std::string disk = platform::path_inside(x.folder, path);
        platform::FileInfo info;
        if (platform::file_info(disk.c_str(), &info) != platform::IoStatus::ok) continue;
        // A link to a directory is one when links are followed.
        platform::FileInfo target;
        // Taking over the target's info also brings its device and inode, which the loop check
        // below compares. A link to a file, or one that leads nowhere, keeps its own info.
        if (info.is_link && x.follow_links &&
            platform::file_info_followed(disk.c_str(), &target) == platform::IoStatus::ok &&
            target.is_directory)
            info = target;
        const bool matches =
            platform::dos_mask_match(x.mask, name, platform::mask_rules_command_line);
        if (!info.is_directory && matches) {
            // Links and special files too: collecting them reports each as
            // not stored, rather than leaving them out without a word.
            x.out->push_back({x.folder, path});
        } else if (info.is_directory && x.recurse) {
            // Only the directories above this one are compared, so a directory reached by two
            // separate links is expanded under both names; only a cycle is cut.
            const std::pair<uint64_t, uint64_t> identity{info.device, info.inode};
            bool inside_itself = false;
            for (const auto& d : x.way_down) inside_itself = inside_itself || d == identity;
            if (inside_itself) continue;
            // Any name inside counts, matching or not: with "*.txt", a directory holding just a.c
            // is entered and adds nothing.
            if (names_in(disk).empty()) {
                if (matches) x.out->push_back({x.folder, path});
            } else {
                x.way_down.push_back(identity);
                expand_in(x, path);
                x.way_down.pop_back();
            }
        }
    }
}

} // namespace

ExpandResult expand_wildcards(const std::vector<InputPath>& arguments, bool recurse,
                              bool follow_links, std::vector<InputPath>* paths) {
    ExpandResult result;
    for (const InputPath& argument : arguments) {
        const std::string directory = platform::path_folder(argument.path);
        const std::string mask = platform::path_last_part(argument.path);
        if (!platform::has_wildcards(mask)) {
            paths->push_back(argument);
            continue;
        }
        if (platform::has_wildcards(directory)) {
            // Paths added for earlier arguments stay in the list.
            result.ok = false;
            result.message = argument.path + ": wildcards are allowed in the last name only";
            return result;
        }
        Expansion x;
        x.folder = argument.folder;
        x.mask = mask;
        x.recurse = recurse;
        x.follow_links = follow_links;
        x.out = paths;
        platform::FileInfo top;
        const std::string top_disk =
            platform::path_inside(x.folder, directory.empty() ? "." : directory);
        // The starting directory goes in first, so that a link below leading back to it is
        // recognised.
        if (platform::file_info_followed(top_disk.c_str(), &top) == platform::IoStatus::ok)
            x.way_down.push_back({top.device, top.inode});
        // The list already holds earlier arguments' paths, so growth, not emptiness, tells whether
        // this mask matched: 3 before and 3 after is a miss.
        const size_t before = paths->size();
        expand_in(x, directory);
        if (paths->size() == before) result.missed.push_back(argument.path);
    }
    return result;
}

} // namespace zok_cli
