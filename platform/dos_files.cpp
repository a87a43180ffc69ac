// dos_files.cpp - the built-in DEL, COPY and REN: which entries a pattern
// names and what becomes of each, the same on every system. The folders
// and the entries in them are the backend's (posix/dos_files.cpp,
// windows/dos_files.cpp; dos_files_backend.h), which never passes through
// a link below the current folder.
#include "platform/dos_commands.h"

#include "platform/dos_files_backend.h"
#include "platform/path.h"

namespace platform {

using backend::CommandFolder;

namespace {

// The sources a pattern names, in their folder (*folder, null when it could
// not be opened): with wildcards the matching entries that are not
// folders, without them the one entry found regardless of case. False when
// there is none.
bool sources_of(const std::string& pattern, CommandFolder** folder, std::vector<std::string>* names) {
    const std::string directory = path_folder(pattern), name = path_last_part(pattern);
    names->clear();
    *folder = nullptr;
    if (name.empty()) return false;
    *folder = backend::open_command_folder(directory);
    if (*folder == nullptr) return false;
    if (!has_wildcards(name)) {
        std::string found = backend::entry_named(**folder, name);
        if (!found.empty()) names->push_back(found);
    } else {
        for (const std::string& candidate : backend::names_in(**folder))
            if (dos_wildcard_match(name, candidate) && !backend::is_directory_in(**folder, candidate))
                names->push_back(candidate);
    }
    return !names->empty();
}

} // namespace

int dos_delete(const std::string& pattern) {
    CommandFolder* folder;
    std::vector<std::string> names;
    int result = sources_of(pattern, &folder, &names) ? 0 : 1;
    for (const std::string& name : names) {
        if (backend::is_directory_in(*folder, name) || !backend::remove_entry_in(*folder, name))
            result = 1;
    }
    backend::close_command_folder(folder);
    return result;
}

int dos_copy(const std::string& source, const std::string& destination) {
    CommandFolder* from;
    std::vector<std::string> names;
    if (!sources_of(source, &from, &names)) {
        backend::close_command_folder(from);
        return 1;
    }
    // Into a folder (a link is no folder here, below the current one), or
    // to a name or a template in the folder of the destination.
    CommandFolder* to = destination.empty() ? nullptr : backend::open_command_folder(destination);
    bool into_folder = destination.empty() || to != nullptr;
    std::string target_name;
    if (!into_folder) {
        target_name = path_last_part(destination);
        if (!target_name.empty()) to = backend::open_command_folder(path_folder(destination));
        if (to == nullptr || (!has_wildcards(target_name) && names.size() > 1)) {
            backend::close_command_folder(from);
            backend::close_command_folder(to);
            return 1;
        }
    } else if (destination.empty()) {
        to = backend::open_command_folder(std::string());
        if (to == nullptr) {
            backend::close_command_folder(from);
            return 1;
        }
    }
    int result = 0;
    for (const std::string& name : names) {
        std::string out = into_folder                  ? name
                          : has_wildcards(target_name) ? dos_apply_template(target_name, name)
                                                       : target_name;
        if (out.empty() || !backend::copy_entry(*from, name, *to, out)) result = 1;
    }
    backend::close_command_folder(from);
    backend::close_command_folder(to);
    return result;
}

int dos_rename(const std::string& source, const std::string& target) {
    if (target.empty() || path_last_separator(target) != std::string::npos) return 1;
    CommandFolder* folder;
    std::vector<std::string> names;
    int result = sources_of(source, &folder, &names) ? 0 : 1;
    for (const std::string& name : names) {
        std::string to = dos_apply_template(target, name);
        if (to.empty() || !backend::rename_entry_in(*folder, name, to)) result = 1;
    }
    backend::close_command_folder(folder);
    return result;
}

} // namespace platform
