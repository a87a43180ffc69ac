// search.cpp - switches, the search directory, the mask and the archive
// search.
//
// Directory entries are looked at with lstat: links are neither converted
// nor followed, so a link cannot make the search loop or reach outside the
// tree it was given.
#include "converter/search.h"

#include "archive/ascii.h"
#include "platform/dir.h"
#include "platform/dos_mask.h"
#include "platform/file.h"
#include "platform/path.h"

namespace zokconv {

namespace {

struct Search {
    const Config* config;
    const std::string* mask;
    bool recurse;
    StringList* found;
    std::set<std::string>* seen;
    bool out_of_memory = false;

    void visit(const std::string& directory) {
        std::vector<std::string> names;
        platform::list_directory(
            directory.c_str(),
            [](void* c, const char* name) {
                static_cast<std::vector<std::string>*>(c)->push_back(name);
            },
            &names);
        for (const std::string& name : names) {
            if (out_of_memory) return;
            std::string path = directory + name;
            platform::FileInfo info;
            if (platform::file_info(path.c_str(), &info) != platform::IoStatus::ok) continue;
            if (info.is_directory) {
                if (recurse && name[0] != '.') visit(path + "/");
                continue;
            }
            if (!info.is_regular || !match_mask(*mask, name)) continue;
            size_t dot = name.rfind('.');
            if (dot == std::string::npos) continue;
            std::string extension = name.substr(dot + 1);
            for (size_t i = 1; i < config->types.size(); ++i) {
                if (zok::equal_ignoring_ascii_case(extension, config->types[i].name)) {
                    if (seen->insert(path).second && !list_append(found, path.c_str()))
                        out_of_memory = true;
                    break;
                }
            }
        }
    }
};

} // namespace

CommandLine parse_command_line(const std::vector<std::string>& args, Options* options,
                               Arguments* arguments) {
    *arguments = Arguments{};
    if (args.empty()) return CommandLine::usage;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.empty() || arg[0] != '-') {
            arguments->archives.push_back(arg);
            continue;
        }
        if (arg.size() < 2) return CommandLine::usage;
        char letter = zok::ascii_upper(arg[1]);
        if (letter == 'C' || letter == 'L') {
            if (arg.size() != 2 || i + 1 >= args.size()) return CommandLine::usage;
            (letter == 'C' ? arguments->config_file : arguments->log_file) = args[++i];
            continue;
        }
        bool on = !(arg.size() >= 3 && arg[2] == '-');
        switch (letter) {
        case 'R': options->recurse_subdirs = on; break;
        case 'N': options->convert_nested = on; break;
        case 'K': options->keep_archive_time = on; break;
        default: return CommandLine::usage;
        }
    }
    return CommandLine::ok;
}

void search_place_of(const std::string& argument, std::string* search_directory,
                     std::string* mask) {
    std::string here;
    if (!argument.empty() && platform::current_directory(&here) &&
        platform::change_directory(argument.c_str()) == platform::IoStatus::ok) {
        std::string absolute;
        bool known = platform::current_directory(&absolute);
        platform::change_directory(here.c_str());
        if (known) {
            *search_directory = absolute == "/" ? absolute : absolute + "/";
            *mask = "*.*";
            return;
        }
    }
    resolve_search_path(argument, search_directory, mask);
}

void resolve_search_path(const std::string& argument, std::string* search_directory,
                         std::string* mask) {
    *mask = platform::path_last_part(argument);
    const std::string visit = platform::path_folder(argument);

    std::string remembered, current;
    platform::current_directory(&remembered);
    if (!visit.empty()) platform::change_directory(visit.c_str());
    if (!platform::current_directory(&current)) current = remembered;
    if (!remembered.empty()) platform::change_directory(remembered.c_str());
    *search_directory = current == "/" ? current : current + "/";
}

bool match_mask(const std::string& mask, const std::string& name) {
    return platform::dos_mask_match(mask, name, platform::mask_rules_archive_search);
}

bool find_archives(const Config& config, const std::string& search_directory,
                   const std::string& mask, bool recurse, StringList* found,
                   std::set<std::string>* seen) {
    Search search{&config, &mask, recurse, found, seen};
    search.visit(search_directory);
    return !search.out_of_memory;
}

} // namespace zokconv
