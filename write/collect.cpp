// collect.cpp - walking the input paths into a list of archive entries.
//
// A path is stored the way it was given, relative to the current directory,
// so it must not be absolute and must not climb out with "..": such a name
// could not be extracted safely, and guessing a relative form would store
// something the user did not ask for. "." components and repeated or
// trailing slashes are dropped; "." alone stands for the contents of the
// current directory without an entry of its own.
//
// Only regular files and directories are stored. Symbolic links, devices and
// pipes are passed over, each named with its reason: following links could
// loop or pull in files from outside the tree. A directory whose name cannot be stored
// is passed over with everything in it, since every name below holds it.
#include "write/collect.h"

#include <set>

#include "archive/dos_name.h"

namespace zok::write {

namespace {

struct Walker {
    std::vector<InputEntry>* out;
    std::set<std::string> seen;
    CollectResult result;

    bool refuse(Status status, const std::string& name,
                platform::IoStatus io = platform::IoStatus::ok) {
        result.failure.status = status;
        result.failure.name = name;
        result.failure.io = io;
        return false;
    }

    // An input that is not stored; the walk goes on.
    bool pass_over(const std::string& disk_path, PassOver reason, size_t name_size = 0) {
        result.passed_over.push_back(PassedOver{disk_path, reason, name_size});
        return true;
    }

    // rel is the platform form of the stored name ('/' separators); empty
    // for "." itself.
    bool walk(const std::string& disk_path, const std::string& rel,
              const platform::FileInfo& info) {
        if (!info.is_directory && !info.is_regular)
            return pass_over(disk_path, info.is_link ? PassOver::symbolic_link : PassOver::special_file);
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
        for (const std::string& name : names) {
            std::string child_disk = rel.empty() ? name : disk_path + "/" + name;
            std::string child_rel = rel.empty() ? name : rel + "/" + name;
            platform::FileInfo child;
            status = platform::file_info(child_disk.c_str(), &child);
            if (status != platform::IoStatus::ok)
                return refuse(Status::cannot_read, child_disk, status);
            if (!walk(child_disk, child_rel, child)) return false;
        }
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

// The path without "." components and extra slashes; false (with *why)
// for an empty or absolute path or one with "..".
bool normalise(const std::string& path, std::string* rel, Status* why) {
    if (path.empty()) {
        *why = Status::path_empty;
        return false;
    }
    if (path[0] == '/') {
        *why = Status::path_absolute;
        return false;
    }
    rel->clear();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            *why = Status::path_climbs;
            return false;
        }
        if (!part.empty() && part != ".") {
            if (!rel->empty()) *rel += '/';
            *rel += part;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

CollectResult collect_inputs(const std::vector<std::string>& paths,
                             std::vector<InputEntry>* out) {
    Walker walker;
    walker.out = out;
    for (const std::string& path : paths) {
        std::string rel;
        Status why = Status::ok;
        if (!normalise(path, &rel, &why)) {
            walker.refuse(why, path);
            break;
        }
        std::string disk_path = rel.empty() ? "." : rel;
        platform::FileInfo info;
        platform::IoStatus status = platform::file_info(disk_path.c_str(), &info);
        if (status != platform::IoStatus::ok) {
            walker.refuse(Status::cannot_read, path, status);
            break;
        }
        if (!walker.walk(disk_path, rel, info)) break;
    }
    return walker.result;
}

} // namespace zok::write
