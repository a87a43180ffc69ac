// scratch.h - the folder of one fuzzing process, for what a program's real
// loop writes (extracted files, a volume, an archive it opens by name).
//
// Each process makes its own folder under $TMPDIR on first use (fork and
// parallel jobs never share one) and removes it when it ends. Between inputs the
// target empties it, so no input sees what an earlier one left. Emptying
// never follows a link and first makes every directory writable, since
// extracted directories may carry modes without write permission. All of it
// goes through platform/ calls.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dir.h"
#include "platform/file.h"

namespace fuzz_support {

// The names in folder, in byte order; links are not followed.
inline std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    platform::list_directory_no_follow(
        folder.c_str(),
        [](void* c, const char* name) { static_cast<std::vector<std::string>*>(c)->push_back(name); },
        &names);
    return names;
}

// Removes everything below path (not path itself); links are removed, never
// followed.
inline void empty_folder(const std::string& path) {
    platform::make_directory_writable(path.c_str());
    for (const std::string& name : names_in(path)) {
        std::string inner = path + "/" + name;
        platform::FileInfo info;
        if (platform::file_info(inner.c_str(), &info) != platform::IoStatus::ok) continue;
        if (info.is_directory && !info.is_link) {
            empty_folder(inner);
            platform::remove_directory(inner.c_str());
        } else {
            platform::file_delete(inner.c_str());
        }
    }
}

// Every name below root (links not followed), as paths relative to it, in
// byte order within each folder; folders end in '/'.
inline void list_tree(const std::string& root, std::vector<std::string>* out,
                      const std::string& below = std::string()) {
    for (const std::string& name : names_in(below.empty() ? root : root + "/" + below)) {
        std::string relative = below.empty() ? name : below + "/" + name;
        platform::FileInfo info;
        if (platform::file_info((root + "/" + relative).c_str(), &info) != platform::IoStatus::ok)
            continue;
        if (info.is_directory && !info.is_link) {
            out->push_back(relative + "/");
            list_tree(root, out, relative);
        } else {
            out->push_back(relative);
        }
    }
}

// The names below root, as list_tree gives them, that lie in none of the
// given folders (each named with its '/' at the end): what a run left
// where it should not have.
inline std::vector<std::string> names_outside(const std::string& root, const std::vector<std::string>& folders) {
    std::vector<std::string> names, outside;
    list_tree(root, &names);
    for (const std::string& name : names) {
        bool inside = false;
        for (const std::string& folder : folders) inside = inside || name.compare(0, folder.size(), folder) == 0;
        if (!inside) outside.push_back(name);
    }
    return outside;
}

// The process's scratch folder: made on first use, removed with what it
// holds when the process ends normally (a crash leaves it for a look). A
// fuzzer that cannot write files would test nothing, so it stops when none
// can be made.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        if (!platform::make_temporary_directory("zok_fuzz.", &path)) {
            std::fprintf(stderr, "no scratch folder can be made in $TMPDIR\n");
            std::abort();
        }
    }
    ~ScratchFolder() {
        empty_folder(path);
        platform::remove_directory(path.c_str());
    }
};

inline const std::string& scratch_folder() {
    static const ScratchFolder folder;
    return folder.path;
}

// The folder of one target in the scratch folder, made on first use: the
// replay tests run every target in one process, and each target looks at
// what appears in its own folder only.
inline std::string target_folder(const char* target) {
    std::string path = scratch_folder() + "/" + target;
    platform::make_directory(path.c_str());
    return path;
}

// A fresh, empty folder of the given name inside parent (made anew for
// every input); its path.
inline std::string fresh_folder(const std::string& parent, const char* name) {
    std::string path = parent + "/" + name;
    platform::make_directory(path.c_str());
    empty_folder(path);
    return path;
}

// Writes bytes to path; traps when it cannot, since a run that reads
// nothing would fuzz nothing.
inline void write_whole_file(const std::string& path, const void* data, size_t size) {
    platform::File f;
    size_t written = 0;
    if (platform::file_create(path.c_str(), 0, &f) != platform::IoStatus::ok) __builtin_trap();
    if (size > 0 && (platform::file_write(f, data, size, &written) != platform::IoStatus::ok ||
                     written != size))
        __builtin_trap();
    platform::file_close(&f);
}

// The whole file at path; false when it cannot be read.
inline bool read_whole_file(const std::string& path, std::vector<uint8_t>* out) {
    out->clear();
    platform::File f;
    if (platform::file_open_read(path.c_str(), &f) != platform::IoStatus::ok) return false;
    uint8_t piece[65536];
    bool ok = true;
    for (;;) {
        size_t got = 0;
        if (platform::file_read(f, piece, sizeof piece, &got) != platform::IoStatus::ok) {
            ok = false;
            break;
        }
        if (got == 0) break;
        out->insert(out->end(), piece, piece + got);
    }
    platform::file_close(&f);
    return ok;
}

} // namespace fuzz_support
