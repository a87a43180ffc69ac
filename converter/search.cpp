// search.cpp - switches, the search directory, the mask and the archive
// search.
//
// Directory entries are looked at with lstat: links are neither converted
// nor followed, so a link cannot make the search loop or reach outside the
// tree it was given.
#include "converter/search.h"

#include "archive/ascii.h"
#include "converter/convert.h"
#include "platform/dir.h"
#include "platform/dos_mask.h"
#include "platform/file.h"
#include "platform/path.h"

namespace zokconv {

namespace {

// The state of one find_archives call, shared by all levels of the recursion. The pointers are
// borrowed from that call's arguments and are valid only while it runs.
struct Search {
    const Config* config;
    const std::string* search_directory;
    const std::string* mask;
    bool recurse;
    const Shard* shard;
    StringList* found;
    std::set<std::string>* seen;
    bool out_of_memory = false;

    // directory must end in '/', since names are joined to it directly. The names are gathered
    // first and looked at afterwards, so the recursion does not run inside the listing's callback.
    void visit(const std::string& directory) {
        std::vector<std::string> names;
        platform::list_directory(
            directory.c_str(),
            [](void* c, const char* name) {
                static_cast<std::vector<std::string>*>(c)->push_back(name);
            },
            &names);
        for (const std::string& name : names) {
            // Once memory has run out, each level of the recursion returns here before it touches
            // another entry.
            if (out_of_memory) return;
            std::string path = directory + name;
            platform::FileInfo info;
            if (platform::file_info(path.c_str(), &info) != platform::IoStatus::ok) continue;
            if (info.is_directory) {
                // The test for a leading dot also keeps "." and ".." out, which would otherwise
                // make the recursion endless if the listing names them.
                if (recurse && name[0] != '.' && name.compare(0, sizeof temp_prefix - 1, temp_prefix) != 0)
                    visit(path + "/");
                continue;
            }
            if (!info.is_regular || !match_mask(*mask, name)) continue;
            size_t dot = name.rfind('.');
            if (dot == std::string::npos) continue;
            std::string extension = name.substr(dot + 1);
            // Type 0 is the format that archives are converted into, so files with its extension
            // are not collected.
            for (size_t i = 1; i < config->types.size(); ++i) {
                if (zok::equal_ignoring_ascii_case(extension, config->types[i].name)) {
                    // The path is entered in seen before the shard is asked, even when another
                    // part gets the archive. With the arguments /a and /a/b, the file /a/b/x.zip
                    // is hashed as b/x.zip only; hashing it again as x.zip could put it into a
                    // second part as well.
                    if (seen->insert(path).second &&
                        in_shard(*shard, path.substr(search_directory->size())) &&
                        !list_append(found, path.c_str()))
                        out_of_memory = true;
                    break;
                }
            }
        }
    }
};

} // namespace

namespace {

// A decimal number of at most 9 digits, nothing else.
bool parse_count(const std::string& text, uint32_t* value) {
    // Nine digits give at most 999999999, which fits in 32 bits, so the loop needs no overflow
    // check.
    if (text.empty() || text.size() > 9) return false;
    uint32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + uint32_t(c - '0');
    }
    *value = n;
    return true;
}

// The options with a value, by name ("j" for -j, the rest long options).
enum class Valued { none, jobs, shard, report, max_depth, max_inside, reserve, depth, tally, log_tag };

// Valued::jobs is not in the table: it is reached through -j alone, and --jobs counts as unknown.
Valued valued_option(const std::string& name) {
    static const struct {
        const char* name;
        Valued option;
    } names[] = {
        {"shard", Valued::shard},         {"report", Valued::report},
        {"max-depth", Valued::max_depth}, {"max-inside", Valued::max_inside},
        {"reserve", Valued::reserve},     {"depth", Valued::depth},
        {"tally", Valued::tally},         {"log-tag", Valued::log_tag},
    };
    for (const auto& n : names)
        if (name == n.name) return n.option;
    return Valued::none;
}

// Checks and stores one value; false makes the whole command line a usage error. An option given
// twice keeps its last value.
bool take_value(Valued option, const std::string& value, Options* options, Arguments* arguments) {
    uint32_t n = 0;
    switch (option) {
    case Valued::jobs:
        if (!parse_count(value, &n) || n < 1 || n > most_jobs) return false;
        arguments->jobs = n;
        return true;
    case Valued::shard: return parse_shard(value, &arguments->shard);
    case Valued::report:
        arguments->report_file = value;
        return !value.empty();
    case Valued::max_depth:
        if (!parse_count(value, &n) || n > 1000) return false;
        options->limits.max_depth = int(n);
        return true;
    case Valued::max_inside:
        if (!parse_count(value, &n)) return false;
        options->limits.max_inside = n;
        return true;
    case Valued::reserve: return parse_size(value, &options->limits.disk_reserve);
    case Valued::depth:
        if (!parse_count(value, &n) || n > 1000000) return false;
        arguments->depth = int(n);
        return true;
    case Valued::tally:
        arguments->tally_file = value;
        return !value.empty();
    case Valued::log_tag:
        arguments->log_tag = value;
        return true;
    case Valued::none: break;
    }
    return false;
}

} // namespace

// Reads into a local copy, so shard keeps its old value on failure. "2/4" gives part 2 of 4;
// "0/4", "5/4" and "1/2/3" are refused, the last because parse_count meets a '/'.
bool parse_shard(const std::string& text, Shard* shard) {
    const size_t slash = text.find('/');
    Shard s;
    if (slash == std::string::npos || !parse_count(text.substr(0, slash), &s.part) ||
        !parse_count(text.substr(slash + 1), &s.count))
        return false;
    // This also refuses a count of 0, as no part can be both at least 1 and at most 0.
    if (s.part < 1 || s.part > s.count) return false;
    *shard = s;
    return true;
}

bool parse_size(const std::string& text, int64_t* bytes) {
    size_t digits = 0;
    uint64_t n = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        // Checked before multiplying: n is at most 2^62 / 10 here, so n * 10 + 9 cannot overflow
        // 64 bits.
        if (n > (uint64_t(1) << 62) / 10) return false;
        n = n * 10 + uint64_t(text[digits++] - '0');
    }
    // At least one digit and at most one character after the digits, so "M" and "100MB" are both
    // refused.
    if (digits == 0 || text.size() > digits + 1) return false;
    int shift = 0;
    if (digits < text.size()) {
        switch (zok::ascii_upper(text[digits])) {
        case 'K': shift = 10; break;
        case 'M': shift = 20; break;
        case 'G': shift = 30; break;
        default: return false;
        }
    }
    // Compares before shifting, so that no bits are lost. "100M" gives 100 << 20 = 104857600; with
    // G the largest number accepted is 2^32, which is exactly 2^62 bytes.
    if (n > (uint64_t(1) << (62 - shift))) return false;
    *bytes = int64_t(n << shift);
    return true;
}

// Resets arguments but not options, so switches that are not given keep the caller's settings. On
// a usage error both hold what was read up to that point, and main still uses the configuration
// and log names from it.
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
        // Only the first '=' separates, so a value may contain more of them: "--report=a=b" gives
        // the name report and the value a=b. Long names are compared with their letter case.
        if (arg[1] == '-') {
            std::string name = arg.substr(2), value;
            size_t equals = name.find('=');
            bool attached = equals != std::string::npos;
            if (attached) {
                value = name.substr(equals + 1);
                name.resize(equals);
            }
            // "--list=x" falls through to valued_option, which does not know list, and ends as a
            // usage error.
            if (name == "list" && !attached) {
                arguments->list = true;
                continue;
            }
            Valued option = valued_option(name);
            if (option == Valued::none) return CommandLine::usage;
            if (!attached) {
                if (i + 1 >= args.size()) return CommandLine::usage;
                // The next argument is taken whatever it looks like, even with a leading '-', and
                // the index moves past it so that it is not read again as a switch or an archive.
                value = args[++i];
            }
            if (!take_value(option, value, options, arguments)) return CommandLine::usage;
            continue;
        }
        char letter = zok::ascii_upper(arg[1]);
        if (letter == 'C' || letter == 'L') {
            // The name has to be an argument of its own; "-cFILE" is a usage error, unlike "-j4"
            // below.
            if (arg.size() != 2 || i + 1 >= args.size()) return CommandLine::usage;
            (letter == 'C' ? arguments->config_file : arguments->log_file) = args[++i];
            continue;
        }
        if (letter == 'J') {
            std::string value = arg.substr(2);
            if (value.empty()) {
                if (i + 1 >= args.size()) return CommandLine::usage;
                value = args[++i];
            }
            if (!take_value(Valued::jobs, value, options, arguments)) return CommandLine::usage;
            continue;
        }
        if (letter == '0' && arg.size() == 2) {
            arguments->nul_separated = true;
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
    // The current folder is read first: without it there would be no way back, so the directory is
    // then not entered at all.
    if (!argument.empty() && platform::current_directory(&here) &&
        platform::change_directory(argument.c_str()) == platform::IoStatus::ok) {
        std::string absolute;
        bool known = platform::current_directory(&absolute);
        // Goes back before anything else happens, since later relative arguments are resolved from
        // the starting folder.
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
    // A failed change is ignored and leaves the process where it was, which is how a missing
    // directory comes to mean the current one.
    if (!visit.empty()) platform::change_directory(visit.c_str());
    if (!platform::current_directory(&current)) current = remembered;
    if (!remembered.empty()) platform::change_directory(remembered.c_str());
    *search_directory = current == "/" ? current : current + "/";
}

bool match_mask(const std::string& mask, const std::string& name) {
    return platform::dos_mask_match(mask, name, platform::mask_rules_archive_search);
}

// found and seen carry over from one argument to the next, so the caller passes the same two for
// the whole command line. After false, found still holds the paths added before memory ran out.
bool find_archives(const Config& config, const std::string& search_directory,
                   const std::string& mask, bool recurse, const Shard& shard, StringList* found,
                   std::set<std::string>* seen) {
    Search search{&config, &search_directory, &mask, recurse, &shard, found, seen};
    search.visit(search_directory);
    return !search.out_of_memory;
}

} // namespace zokconv
