// expand.cpp - expanding "*" and "?" in zok's file arguments.
#include "tools/zok/expand.h"

#include "platform/dos_mask.h"
#include "platform/file.h"
#include "platform/path.h"

namespace zok_cli {

namespace {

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

void expand_in(const std::string& directory, const std::string& mask, bool recurse,
               std::vector<std::string>* out) {
    for (const std::string& name : names_in(directory)) {
        std::string path = platform::path_join(directory, name);
        platform::FileInfo info;
        if (platform::file_info(path.c_str(), &info) != platform::IoStatus::ok) continue;
        const bool matches =
            platform::dos_mask_match(mask, name, platform::mask_rules_command_line);
        if (!info.is_directory && matches) {
            // Links and special files too: collecting them reports each as
            // not stored, rather than leaving them out without a word.
            out->push_back(path);
        } else if (info.is_directory && recurse) {
            if (names_in(path).empty()) {
                if (matches) out->push_back(path);
            } else {
                expand_in(path, mask, recurse, out);
            }
        }
    }
}

} // namespace

ExpandResult expand_wildcards(const std::vector<std::string>& arguments, bool recurse,
                              std::vector<std::string>* paths) {
    ExpandResult result;
    for (const std::string& argument : arguments) {
        const std::string directory = platform::path_folder(argument);
        const std::string mask = platform::path_last_part(argument);
        if (!platform::has_wildcards(mask)) {
            paths->push_back(argument);
            continue;
        }
        if (platform::has_wildcards(directory)) {
            result.ok = false;
            result.message = argument + ": wildcards are allowed in the last name only";
            return result;
        }
        size_t before = paths->size();
        expand_in(directory, mask, recurse, paths);
        if (paths->size() == before) result.warnings.push_back(argument + ": no files match");
    }
    return result;
}

} // namespace zok_cli
