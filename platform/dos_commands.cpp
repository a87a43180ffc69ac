// dos_commands.cpp - the wildcard rules and the command dispatch of the
// built-in DEL, COPY and REN, the same on every system.
//
// A command interpreter would read names as syntax (";", "$", quotes, "~");
// these functions take them as plain arguments, so a file named
// "a;rm -rf ~.zip" is only ever a name. What touches the file system
// (dos_delete, dos_copy, dos_rename) is the system's own: each backend
// keeps its way of never going through a link (posix/dos_files.cpp,
// windows/dos_files.cpp).
#include "platform/dos_commands.h"

#include "archive/ascii.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/run.h"

namespace platform {

namespace {

void split_last_dot(const std::string& s, std::string* base, std::string* ext, bool* dot) {
    size_t at = s.rfind('.');
    *dot = at != std::string::npos;
    *base = *dot ? s.substr(0, at) : s;
    *ext = *dot ? s.substr(at + 1) : std::string();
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

} // namespace

bool dos_wildcard_match(const std::string& pattern, const std::string& name) {
    return dos_mask_match(pattern, name, mask_rules_command_line);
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
            if (file_info(path_join(*x->directory, name).c_str(), &info) != IoStatus::ok) return;
            if (info.is_directory && !x->with_directories) return;
            x->names->push_back(name);
        },
        &context);
    return status == IoStatus::ok;
}

int run_dos_command(const std::string& text) {
    std::vector<std::string> words = split_command_words(text);
    if (words.empty()) return -1;
    const std::string verb = zok::ascii_lower_copy(words[0]);
    size_t args = words.size() - 1;
    if ((verb == "del" || verb == "erase") && args == 1) return dos_delete(words[1]);
    if (verb == "copy" && (args == 1 || args == 2))
        return dos_copy(words[1], args == 2 ? words[2] : std::string());
    if ((verb == "ren" || verb == "rename") && args == 2) return dos_rename(words[1], words[2]);
    return -1;
}

} // namespace platform
