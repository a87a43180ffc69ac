// collect.cpp - walking the input paths into a list of archive entries.
//
// A path is stored relative to the folder it is given in, the way tar
// stores it: "." components and repeated or trailing slashes are dropped,
// and a path that is absolute or climbs out of its folder loses its front,
// up to and including its last ".." (a ".." inside a stored name could not
// be extracted safely). "." alone, or a path that is all front, stands for
// the contents of its folder without an entry of its own. The file is
// still read where the path, as given, points.
//
// Only regular files and directories are stored. Symbolic links are passed
// over unless they are to be followed: following them could pull in files
// from outside the tree, which is what the user asks for then, and could
// loop, so a folder reached again inside itself is passed over. Devices and
// pipes are always passed over, each named with its reason, and so is a
// name that cannot be looked at (a path that is not there). A directory
// whose name cannot be stored is passed over with everything in it, since
// every name below holds it.
#include "write/collect.h"

#include <set>
#include <utility>

#include "archive/dos_name.h"
#include "platform/path.h"

namespace zok::write {

namespace {

struct Walker {
    std::vector<InputEntry>* out;
    bool follow_links = false;
    std::set<std::string> seen;
    // The folders on the way down, by device and inode, when links are
    // followed: one met again holds itself.
    std::vector<std::pair<uint64_t, uint64_t>> folders;
    CollectResult result;

    bool refuse(Status status, const std::string& name,
                platform::IoStatus io = platform::IoStatus::ok) {
        result.failure.status = status;
        result.failure.name = name;
        result.failure.io = io;
        return false;
    }

    // An input that is not stored; the walk goes on.
    bool pass_over(const std::string& disk_path, PassOver reason, size_t name_size = 0,
                   platform::IoStatus io = platform::IoStatus::ok) {
        result.passed_over.push_back(PassedOver{disk_path, reason, name_size, io});
        return true;
    }

    platform::IoStatus look(const std::string& disk_path, platform::FileInfo* info) const {
        return follow_links ? platform::file_info_followed(disk_path.c_str(), info)
                            : platform::file_info(disk_path.c_str(), info);
    }

    // A name that cannot be looked at: a link that leads nowhere (to
    // nothing, or round in a circle), else a name that is not there.
    bool cannot_look(const std::string& disk_path, platform::IoStatus status) {
        platform::FileInfo itself;
        if (follow_links && platform::file_info(disk_path.c_str(), &itself) == platform::IoStatus::ok &&
            itself.is_link)
            return pass_over(disk_path, PassOver::broken_link);
        return pass_over(disk_path, PassOver::cannot_look, 0, status);
    }

    // rel is the platform form of the stored name ('/' separators); empty
    // for the contents of a folder without an entry of its own.
    bool walk(const std::string& disk_path, const std::string& rel,
              const platform::FileInfo& info) {
        if (!info.is_directory && !info.is_regular)
            return pass_over(disk_path, info.is_link ? PassOver::symbolic_link : PassOver::special_file);
        const std::pair<uint64_t, uint64_t> identity{info.device, info.inode};
        if (info.is_directory && follow_links)
            for (const auto& folder : folders)
                if (folder == identity) return pass_over(disk_path, PassOver::link_loop);
        if (!rel.empty()) {
            bool stored = false;
            if (!add(disk_path, rel, info, &stored)) return false;
            if (!stored) return true;
        }
        if (!info.is_directory) return true;

        std::vector<std::string> names;
        platform::IoStatus status = platform::list_directory(
            disk_path.c_str(),
            [](void* context, const char* name) {
                static_cast<std::vector<std::string>*>(context)->push_back(name);
            },
            &names);
        if (status != platform::IoStatus::ok)
            return refuse(Status::cannot_read_directory, disk_path, status);
        folders.push_back(identity);
        for (const std::string& name : names) {
            std::string child_disk = disk_path == "." ? name : platform::path_join(disk_path, name);
            std::string child_rel = rel.empty() ? name : rel + "/" + name;
            platform::FileInfo child;
            status = look(child_disk, &child);
            if (status != platform::IoStatus::ok) {
                cannot_look(child_disk, status);
                continue;
            }
            if (!walk(child_disk, child_rel, child)) return false;
        }
        folders.pop_back();
        return true;
    }

    // Appends the entry; *stored says whether it was (a name the format
    // cannot hold is passed over). False when the run must stop.
    bool add(const std::string& disk_path, const std::string& rel,
             const platform::FileInfo& info, bool* stored) {
        *stored = false;
        // Every character maps to one CP437 byte, so the name is never longer
        // than its UTF-8 form.
        std::vector<char> name(rel.size() + 1);
        if (!path_to_dos_name(rel.c_str(), name.data(), name.size()))
            return pass_over(disk_path, PassOver::name_not_cp437);
        std::string dos_name(name.data());
        if (dos_name_is_unsafe(dos_name.c_str())) return pass_over(disk_path, PassOver::name_is_drive);
        if (dos_name.size() > longest_name)
            return pass_over(disk_path, PassOver::name_too_long, dos_name.size());
        if (info.size > 0xFFFFFFFFu) return refuse(Status::input_too_large, disk_path);
        *stored = true;
        if (!seen.insert(dos_name).second) return true;
        out->push_back(InputEntry{disk_path, dos_name, info});
        return true;
    }
};

// A path cut into the name it is stored under and the place it is read
// from, both without "." parts and extra slashes: *rel is what follows the
// last ".." (and a leading '/'), *taken_off what goes in front of it, and
// *disk the whole path inside folder ("." for the folder itself). False
// for an empty path.
bool cut_path(const InputPath& input, std::string* rel, std::string* taken_off,
              std::string* disk) {
    const std::string& path = input.path;
    if (path.empty()) return false;
    std::vector<std::string> parts;
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        if (!part.empty() && part != ".") parts.push_back(part);
        at = end + 1;
    }
    const bool absolute = path[0] == '/';
    size_t from = 0;
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i] == "..") from = i + 1;
    *taken_off = absolute ? "/" : "";
    rel->clear();
    std::string whole = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string& into = i < from ? *taken_off : *rel;
        if (i >= from && !into.empty()) into += '/';
        into += parts[i];
        if (i < from) into += '/';
        whole = platform::path_join(whole, parts[i]);
    }
    *disk = platform::path_inside(input.folder, whole);
    if (disk->empty()) *disk = ".";
    return true;
}

} // namespace

CollectResult collect_inputs(const std::vector<InputPath>& paths, bool follow_links,
                             std::vector<InputEntry>* out) {
    Walker walker;
    walker.out = out;
    walker.follow_links = follow_links;
    for (const InputPath& path : paths) {
        std::string rel, taken_off, disk_path;
        if (!cut_path(path, &rel, &taken_off, &disk_path)) {
            walker.refuse(Status::path_empty, path.path);
            break;
        }
        if (!taken_off.empty()) {
            bool known = false;
            for (const std::string& t : walker.result.taken_off) known = known || t == taken_off;
            if (!known) walker.result.taken_off.push_back(taken_off);
        }
        platform::FileInfo info;
        platform::IoStatus status = walker.look(disk_path, &info);
        if (status != platform::IoStatus::ok) {
            walker.cannot_look(disk_path, status);
            continue;
        }
        if (!walker.walk(disk_path, rel, info)) break;
    }
    return walker.result;
}

} // namespace zok::write
