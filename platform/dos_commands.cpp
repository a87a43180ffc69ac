// dos_commands.cpp - the built-in DEL, COPY and REN.
//
// A command interpreter would read names as syntax (";", "$", quotes, "~");
// these functions take them as plain arguments, so a file named
// "a;rm -rf ~.zip" is only ever a name. Deleting uses unlink on what lstat
// saw, so a link is removed and never followed; copying never opens an
// existing destination name for writing.
#include "platform/dos_commands.h"

#include <cstring>

#include "platform/file.h"
#include "platform/file_time.h"
#include "platform/name_case.h"
#include "platform/run.h"

namespace platform {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

void split_last_dot(const std::string& s, std::string* base, std::string* ext, bool* dot) {
    size_t at = s.rfind('.');
    *dot = at != std::string::npos;
    *base = *dot ? s.substr(0, at) : s;
    *ext = *dot ? s.substr(at + 1) : std::string();
}

bool part_match(const std::string& p, const std::string& n) {
    size_t i = 0;
    for (; i < p.size(); ++i) {
        if (p[i] == '*') return true;
        if (p[i] == '?') continue; // one character, or nothing past the end
        if (i >= n.size() || lower(p[i]) != lower(n[i])) return false;
    }
    return i >= n.size();
}

std::string part_template(const std::string& t, const std::string& n) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '*') {
            if (i < n.size()) out += n.substr(i);
            break;
        }
        if (t[i] == '?') {
            if (i < n.size()) out += n[i];
        } else {
            out += t[i];
        }
    }
    return out;
}

void split_path(const std::string& path, std::string* directory, std::string* name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        directory->clear();
        *name = path;
    } else {
        *directory = slash == 0 ? "/" : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

std::string join(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// The directory as it exists on disk: the exact name, else one whose last
// component differs in case only.
std::string resolve_directory(const std::string& directory) {
    if (directory.empty()) return directory;
    char found[4096];
    if (resolve_name_ignoring_case(directory.c_str(), found, sizeof found)) return found;
    return directory;
}

// The sources a pattern names: with wildcards the matching files, without
// them the one file found ignoring case.
bool sources_of(const std::string& pattern, std::string* directory,
                std::vector<std::string>* names) {
    std::string name;
    split_path(pattern, directory, &name);
    *directory = resolve_directory(*directory);
    names->clear();
    if (name.empty()) return false;
    if (!has_wildcards(name)) {
        char found[4096];
        std::string path = join(*directory, name);
        if (!resolve_name_ignoring_case(path.c_str(), found, sizeof found)) return false;
        std::string found_dir;
        split_path(found, &found_dir, &name);
        names->push_back(name);
        return true;
    }
    return dos_find(*directory, name, false, names) && !names->empty();
}

bool copy_one(const std::string& from, const std::string& to) {
    File in;
    if (file_open_read(from.c_str(), &in) != IoStatus::ok) return false;
    FileInfo existing;
    if (file_info(to.c_str(), &existing) == IoStatus::ok) {
        if (existing.is_directory || file_delete(to.c_str()) != IoStatus::ok) {
            file_close(&in);
            return false;
        }
    }
    File out;
    if (file_create_new(to.c_str(), 0, &out) != IoStatus::ok) {
        file_close(&in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        size_t got = 0, written = 0;
        if (file_read(in, buffer, sizeof buffer, &got) != IoStatus::ok) {
            ok = false;
            break;
        }
        if (got == 0) break;
        if (file_write(out, buffer, got, &written) != IoStatus::ok || written != got) {
            ok = false;
            break;
        }
    }
    FileTime time;
    if (ok && file_modification_time(from.c_str(), &time) == IoStatus::ok)
        file_set_modification_time(out, time);
    file_close(&in);
    file_close(&out);
    if (!ok) file_delete(to.c_str());
    return ok;
}

bool name_is_taken(const std::string& to, const std::string& from) {
    FileInfo info;
    return to != from && file_info(to.c_str(), &info) == IoStatus::ok;
}

} // namespace

bool has_wildcards(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

bool dos_wildcard_match(const std::string& pattern, const std::string& name) {
    std::string pb, pe, nb, ne;
    bool pd, nd;
    split_last_dot(pattern, &pb, &pe, &pd);
    split_last_dot(name, &nb, &ne, &nd);
    return part_match(pb, nb) && part_match(pe, ne);
}

std::string dos_apply_template(const std::string& templ, const std::string& name) {
    std::string tb, te, nb, ne;
    bool td, nd;
    split_last_dot(templ, &tb, &te, &td);
    split_last_dot(name, &nb, &ne, &nd);
    std::string base = part_template(tb, nb);
    if (!td) return base;
    std::string ext = part_template(te, ne);
    return ext.empty() ? base : base + "." + ext;
}

bool dos_find(const std::string& directory, const std::string& pattern, bool with_directories,
              std::vector<std::string>* names) {
    struct Context {
        const std::string* directory;
        const std::string* pattern;
        bool with_directories;
        std::vector<std::string>* names;
    } context{&directory, &pattern, with_directories, names};
    std::string where = directory.empty() ? "." : directory;
    IoStatus status = list_directory(
        where.c_str(),
        [](void* c, const char* name) {
            Context* x = static_cast<Context*>(c);
            if (!dos_wildcard_match(*x->pattern, name)) return;
            FileInfo info;
            if (file_info(join(*x->directory, name).c_str(), &info) != IoStatus::ok) return;
            if (info.is_directory && !x->with_directories) return;
            x->names->push_back(name);
        },
        &context);
    return status == IoStatus::ok;
}

int dos_delete(const std::string& pattern) {
    std::string directory;
    std::vector<std::string> names;
    if (!sources_of(pattern, &directory, &names)) return 1;
    int result = 0;
    for (const std::string& name : names) {
        std::string path = join(directory, name);
        FileInfo info;
        if (file_info(path.c_str(), &info) != IoStatus::ok || info.is_directory ||
            file_delete(path.c_str()) != IoStatus::ok)
            result = 1;
    }
    return result;
}

int dos_copy(const std::string& source, const std::string& destination) {
    std::string directory;
    std::vector<std::string> names;
    if (!sources_of(source, &directory, &names)) return 1;
    FileInfo target;
    bool into_directory = destination.empty() ||
                          (file_info(destination.c_str(), &target) == IoStatus::ok &&
                           target.is_directory);
    std::string target_dir, target_name;
    split_path(destination, &target_dir, &target_name);
    if (!into_directory && !has_wildcards(target_name) && names.size() > 1) return 1;
    int result = 0;
    for (const std::string& name : names) {
        std::string to;
        if (into_directory)
            to = join(destination, name);
        else if (has_wildcards(target_name))
            to = join(target_dir, dos_apply_template(target_name, name));
        else
            to = destination;
        if (!copy_one(join(directory, name), to)) result = 1;
    }
    return result;
}

int dos_rename(const std::string& source, const std::string& target) {
    if (target.empty() || target.find('/') != std::string::npos) return 1;
    std::string directory;
    std::vector<std::string> names;
    if (!sources_of(source, &directory, &names)) return 1;
    int result = 0;
    for (const std::string& name : names) {
        std::string to = join(directory, dos_apply_template(target, name));
        std::string from = join(directory, name);
        // DOS never renamed over an existing file.
        if (to.empty() || name_is_taken(to, from) ||
            file_rename(from.c_str(), to.c_str()) != IoStatus::ok)
            result = 1;
    }
    return result;
}

int run_dos_command(const std::string& text) {
    std::vector<std::string> words = split_command_words(text);
    if (words.empty()) return -1;
    std::string verb;
    for (char c : words[0]) verb += lower(c);
    size_t args = words.size() - 1;
    if ((verb == "del" || verb == "erase") && args == 1) return dos_delete(words[1]);
    if (verb == "copy" && (args == 1 || args == 2))
        return dos_copy(words[1], args == 2 ? words[2] : std::string());
    if ((verb == "ren" || verb == "rename") && args == 2) return dos_rename(words[1], words[2]);
    return -1;
}

} // namespace platform
