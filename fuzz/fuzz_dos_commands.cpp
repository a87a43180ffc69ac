// fuzz_dos_commands.cpp - libFuzzer target: the converter's built-in DEL,
// COPY and REN (platform::run_dos_command) with fuzz-chosen masks and names
// in a scratch folder.
//
// Input: a byte with the number of files to make (up to 15), each as a
// name length byte and name bytes (mapped to letters of both cases, digits
// and ". _ ~ - " ) and a byte choosing its folder (the work folder, sub or
// sub/deeper); then commands to the end, each a verb byte (DEL, ERASE,
// COPY, REN, RENAME or a word the layer does not know) and up to three
// arguments, each a folder byte and a pattern (the name alphabet with * and
// ?; a blank makes the argument quoted). Every path stays relative and
// below the work folder; the work folder also holds a link to a folder
// outside it and a link to a file outside it, which the commands must never
// pass through.
//
// Beyond crashes and hangs it checks: the folder outside and its file are
// never changed, and nothing outside the work folder appears; no file
// copied from the link's target appears; DEL leaves exactly the names in
// its folder that do not match its mask (the documented DOS rule, matched
// here by a matcher of the fuzzer's own, which dos_wildcard_match must
// agree with for every name and mask of the input), or, for a name without
// wildcards, all but the one entry of that name (letter case ignored when
// there is none exactly so), unless that is a folder; REN keeps every file's
// bytes (it never renames over a file); COPY never leaves fewer files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/scratch.h"
#include "platform/dir.h"
#include "platform/dos_commands.h"

namespace {

constexpr char secret[] = "the file outside";

const char* const folders[] = {"", "sub/", "sub/deeper/", "LINKDIR/", "SUB/", "missing/"};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// The DOS rule as dos_commands.h words it: name and mask split at their
// last dot; in each part "*" matches the rest, "?" one character or
// nothing once the name's part has ended, anything else itself, case
// ignored.
bool part_matches(const std::string& mask, const std::string& name) {
    size_t n = 0;
    for (char m : mask) {
        if (m == '*') return true;
        if (m == '?') {
            if (n < name.size()) ++n;
            continue;
        }
        if (n >= name.size() || lower(name[n]) != lower(m)) return false;
        ++n;
    }
    return n == name.size();
}

bool mask_matches(const std::string& mask, const std::string& name) {
    auto split = [](const std::string& s, std::string* base, std::string* ext) {
        size_t dot = s.rfind('.');
        *base = dot == std::string::npos ? s : s.substr(0, dot);
        *ext = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    };
    std::string mb, me, nb, ne;
    split(mask, &mb, &me);
    split(name, &nb, &ne);
    return part_matches(mb, nb) && part_matches(me, ne);
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    bool more() const { return at < size; }
    std::string text(bool wildcards) {
        static const char plain[] = "ABCabcXYZxyz019._~- ";
        static const char wild[] = "ABCabcXYZxyz019._~- *?*?..";
        const size_t n = byte() % 13;
        std::string out;
        for (size_t i = 0; i < n && more(); ++i)
            out += wildcards ? wild[byte() % (sizeof wild - 1)] : plain[byte() % (sizeof plain - 1)];
        return out;
    }
};

// Regular files and links below root: relative path -> bytes (a link: its
// target, marked).
std::map<std::string, std::string> files_below(const std::string& root) {
    std::vector<std::string> names;
    fuzz_support::list_tree(root, &names);
    std::map<std::string, std::string> out;
    for (const std::string& name : names) {
        if (name.back() == '/') continue;
        platform::FileInfo info;
        platform::file_info((root + "/" + name).c_str(), &info);
        std::vector<uint8_t> bytes;
        if (info.is_link) out[name] = "link";
        else if (fuzz_support::read_whole_file(root + "/" + name, &bytes)) out[name] = std::string(bytes.begin(), bytes.end());
    }
    return out;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string quoted(const std::string& word) {
    return word.find(' ') == std::string::npos && !word.empty() ? word : "\"" + word + "\"";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string scratch = fuzz_support::target_folder("fuzz_dos_commands");
    const std::string root = fuzz_support::fresh_folder(scratch, "dos");
    const std::string work = root + "/work", outside = root + "/outside";
    platform::make_directory(work.c_str());
    platform::make_directory(outside.c_str());
    platform::make_directory((work + "/sub").c_str());
    platform::make_directory((work + "/sub/deeper").c_str());
    fuzz_support::write_whole_file(outside + "/SECRET.TXT", secret, sizeof secret - 1);
    platform::make_symbolic_link("../outside", (work + "/LINKDIR").c_str());
    platform::make_symbolic_link("../outside/SECRET.TXT", (work + "/LINKFILE.TXT").c_str());

    Reader in{data, size};
    const size_t files = in.byte() % 16;
    std::vector<std::string> names;
    for (size_t i = 0; i < files && in.more(); ++i) {
        std::string name = in.text(false);
        const char* folder = folders[in.byte() % 3];
        if (name.empty() || name == "." || name == "..") continue;
        names.push_back(name);
        const std::string path = work + "/" + folder + name;
        platform::FileInfo info;
        if (platform::file_info(path.c_str(), &info) == platform::IoStatus::ok) continue;
        const std::string content = "file " + std::to_string(i);
        fuzz_support::write_whole_file(path, content.data(), content.size());
    }

    fuzz_support::enter_folder(work);
    for (int command = 0; command < 3 && in.more(); ++command) {
        static const char* const verbs[] = {"DEL", "erase", "COPY", "REN", "Rename", "TYPE"};
        const std::string verb = verbs[in.byte() % 6];
        std::vector<std::string> args;
        const size_t count = in.byte() % 4;
        for (size_t i = 0; i < count; ++i) {
            std::string arg = folders[in.byte() % 6] + in.text(true);
            // ".." never: every path stays below the work folder.
            for (size_t p; (p = arg.find("..")) != std::string::npos;) arg.erase(p, 1);
            args.push_back(arg);
        }
        for (const std::string& a : args) {
            for (const std::string& n : names) require(platform::dos_wildcard_match(name_of(a), n) == mask_matches(name_of(a), n));
        }
        std::string text = verb;
        for (const std::string& a : args) text += " " + quoted(a);

        const std::map<std::string, std::string> before = files_below(".");
        std::vector<std::string> entries_before;  // folders too, ending in '/'
        fuzz_support::list_tree(".", &entries_before);
        const int result = platform::run_dos_command(text);
        const std::map<std::string, std::string> after = files_below(".");

        // Outside: unchanged, and nothing new beside the two folders.
        std::vector<uint8_t> bytes;
        require(fuzz_support::read_whole_file(outside + "/SECRET.TXT", &bytes));
        require(std::string(bytes.begin(), bytes.end()) == secret);
        std::vector<std::string> everything;
        fuzz_support::list_tree(scratch, &everything);
        for (const std::string& name : everything)
            require(name.compare(0, 9, "dos/work/") == 0 || name == "dos/" || name == "dos/work/" ||
                    name == "dos/outside/" || name == "dos/outside/SECRET.TXT");
        for (const auto& [name, content] : after) require(content != secret);

        const bool del = verb == "DEL" || verb == "erase";
        const bool ren = verb == "REN" || verb == "Rename";
        if (result == -1) {
            require(before == after);
        } else if (del) {
            const std::string folder = folder_of(args[0]);
            const std::string mask = name_of(args[0]);
            // A folder through a link, or one that is not there, holds nothing to delete.
            const bool real = folder.empty() || folder == "sub/" || folder == "sub/deeper/" || folder == "SUB/";
            const std::string where = folder == "SUB/" ? "sub/" : folder;
            // Without wildcards the name is one entry: the one of that name,
            // else the first whose name differs in letter case only; a
            // folder is kept.
            std::string named;
            if (real && !platform::has_wildcards(mask)) {
                for (const std::string& e : entries_before) {
                    const bool is_folder = e.back() == '/';
                    const std::string bare = is_folder ? e.substr(0, e.size() - 1) : e;
                    if (folder_of(bare) != where) continue;
                    const std::string n = name_of(bare);
                    if (n == mask) {
                        named = is_folder ? std::string() : bare;
                        break;
                    }
                    bool same = n.size() == mask.size();
                    for (size_t i = 0; same && i < n.size(); ++i) same = lower(n[i]) == lower(mask[i]);
                    if (same && named.empty()) named = is_folder ? std::string("/") : bare;
                }
                if (named == "/") named.clear();
            }
            for (const auto& [name, content] : before) {
                const bool in_folder = real && folder_of(name) == where;
                const bool expected = platform::has_wildcards(mask) ? in_folder && mask_matches(mask, name_of(name))
                                                                    : name == named;
                const bool gone = after.count(name) == 0;
                if (gone != expected)
                    std::fprintf(stderr, "%s: %s %s\n", text.c_str(), name.c_str(), gone ? "deleted" : "kept");
                require(gone == expected);
            }
            require(after.size() <= before.size());
        } else if (ren) {
            std::vector<std::string> a, b;
            for (const auto& [name, content] : before) a.push_back(content);
            for (const auto& [name, content] : after) b.push_back(content);
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            require(a == b);
        } else {
            require(after.size() >= before.size());
        }
    }
    fuzz_support::leave_folder();
    fuzz_support::empty_folder(root);
    return 0;
}
