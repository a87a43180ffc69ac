// entry_output.cpp - output files and directories of extracted entries.
//
// A replaced file's data is written under a temporary name of the form
// ".zok" and six digits in the folder of the old file, so the rename that
// puts it in place stays inside one file system and is atomic: at every
// moment the name holds either the old file or the whole new one. The list
// of made directories is a chain of single allocations, each new one in
// front: it costs the self-extractor stub a few hundred bytes of code and
// walks newest first without a second pass.
#include "extract/entry_output.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/file_mode.h"
#include "platform/program_end.h"

namespace zok::extract {

struct MadeDirectory {
    MadeDirectory* older;
    uint32_t file_time;
    uint16_t mode;        // 0: none, only the time is put back
    char paths[1];        // the destination, a zero, the path beneath it
};

namespace {

constexpr int temporary_attempts = 100;

// The folder goes with the output unless it was lent.
void let_folder_go(EntryOutput* out) {
    if (out->folder_lent) out->folder.handle.fd = -1;
    else platform::folder_close(&out->folder);
    out->folder_lent = false;
}

void forget_output(EntryOutput* out) {
    platform::keep_at_end(out->removal);
    out->removal = -1;
    out->name[0] = '\0';
    out->temporary[0] = '\0';
    let_folder_go(out);
}

// A name of the folder's that nothing has: the temporary of a replaced
// file. Created at once, so nobody else can take it; threads that replace
// files at once count on from one counter, and a name that another took
// meanwhile is passed over like any name that is taken.
platform::IoStatus create_temporary(EntryOutput* out, uint8_t attributes, bool own_mode) {
    static std::atomic<unsigned> counter;
    // Names that are hard to guess, so nobody can take them all beforehand:
    // the counter and the output record lie somewhere else in every run.
    unsigned seed = unsigned(reinterpret_cast<uintptr_t>(&counter) >> 4) ^
                    unsigned(reinterpret_cast<uintptr_t>(out) >> 4);
    for (int attempt = 0; attempt < temporary_attempts; ++attempt) {
        unsigned n = (seed + (counter.fetch_add(1, std::memory_order_relaxed) + 1) * 40503u) % 1000000u;
        std::memcpy(out->temporary, ".zok", 4);
        for (int i = 9; i >= 4; --i, n /= 10) out->temporary[i] = char('0' + n % 10);
        out->temporary[10] = '\0';
        platform::IoStatus status = platform::file_create_new_at(out->folder, out->temporary,
                                                                 attributes, &out->file, own_mode);
        if (status != platform::IoStatus::exists) return status;
    }
    return platform::IoStatus::exists;
}

void note_made_directory(MadeDirectories* list, const Destination& d, const char* relative_path,
                         const FileHeader& h) {
    size_t destination = std::strlen(d.path);
    size_t length = std::strlen(relative_path);
    MadeDirectory* m =
        static_cast<MadeDirectory*>(std::malloc(sizeof(MadeDirectory) + destination + 1 + length));
    if (m == nullptr) return; // it keeps the time it has now
    m->older = list->newest;
    m->file_time = h.file_time;
    m->mode = entry_unix_mode(h);
    std::memcpy(m->paths, d.path, destination + 1);
    std::memcpy(m->paths + destination + 1, relative_path, length + 1);
    list->newest = m;
}

// Creates the output named name in out->folder (open, or lent).
platform::IoStatus create_output(EntryOutput* out, const char* name, uint8_t attributes,
                                 const FileHeader& h, Existing existing) {
    platform::IoStatus status;
    const size_t length = std::strlen(name);
    if (length == 0 || length >= sizeof out->name) {
        let_folder_go(out);
        return platform::IoStatus::not_found;
    }
    std::memcpy(out->name, name, length + 1);
    out->temporary[0] = '\0';
    const bool own_mode = entry_unix_mode(h) != 0;
    status = platform::file_create_new_at(out->folder, out->name, attributes, &out->file, own_mode);
    if (status == platform::IoStatus::exists && existing == Existing::replace) {
        switch (platform::file_kind_at(out->folder, out->name)) {
        case platform::FileKind::folder: status = platform::IoStatus::is_directory; break;
        case platform::FileKind::link: status = create_temporary(out, attributes, own_mode); break;
        default:
            status = platform::file_writable_at(out->folder, out->name)
                         ? create_temporary(out, attributes, own_mode)
                         : platform::IoStatus::denied;
            break;
        }
    }
    if (status != platform::IoStatus::ok) {
        out->temporary[0] = '\0';
        let_folder_go(out);
        return status;
    }
    out->removal =
        platform::remove_at_end_in(out->folder, out->temporary[0] ? out->temporary : out->name);
    return status;
}

// Makes the folder at relative_path beneath the destination, the missing
// folders on the way too with make_parents: ok when a folder stands there
// now (*made_now: made by this call), exists when something else has the
// name, IoStatus::link_in_path when a link stands on the way or at the
// name, or the failure.
platform::IoStatus make_folder_beneath(const Destination& d, const char* relative_path,
                                       bool make_parents, bool* made_now) {
    *made_now = false;
    platform::Folder parent;
    const char* name = nullptr;
    platform::IoStatus status =
        platform::folder_open_parent(d.folder, relative_path, make_parents, &parent, &name);
    if (status != platform::IoStatus::ok) return status;
    status = platform::make_directory_at(parent, name);
    if (status == platform::IoStatus::ok) {
        *made_now = true;
    } else if (status == platform::IoStatus::exists) {
        switch (platform::file_kind_at(parent, name)) {
        case platform::FileKind::folder: status = platform::IoStatus::ok; break;
        case platform::FileKind::link: status = platform::IoStatus::link_in_path; break;
        default: break;
        }
    }
    platform::folder_close(&parent);
    return status;
}

} // namespace

platform::IoStatus open_destination(Destination* d, const char* path) {
    size_t length = std::strlen(path);
    if (length >= sizeof d->path) return platform::IoStatus::not_found;
    std::memcpy(d->path, path, length + 1);
    return platform::folder_open(length == 0 ? "." : path, &d->folder);
}

void close_destination(Destination* d) { platform::folder_close(&d->folder); }

platform::IoStatus open_output(EntryOutput* out, const Destination& d, const char* relative_path,
                               uint8_t attributes, const FileHeader& h, Existing existing,
                               bool make_folders) {
    const char* name = nullptr;
    out->folder_lent = false;
    platform::IoStatus status =
        platform::folder_open_parent(d.folder, relative_path, make_folders, &out->folder, &name);
    if (status != platform::IoStatus::ok) return status;
    return create_output(out, name, attributes, h, existing);
}

platform::IoStatus open_output_in(EntryOutput* out, const platform::Folder& folder, const char* name,
                                  uint8_t attributes, const FileHeader& h, Existing existing) {
    out->folder = folder;
    out->folder_lent = true;
    return create_output(out, name, attributes, h, existing);
}

platform::IoStatus finish_output(EntryOutput* out, const FileHeader& h) {
    platform::file_set_dos_time(out->file, uint16_t(h.file_time), uint16_t(h.file_time >> 16));
    if (uint16_t mode = entry_unix_mode(h)) platform::file_set_permissions(out->file, mode);
    platform::IoStatus status = platform::file_close_checked(&out->file);
    if (!out->temporary[0]) forget_output(out);
    return status;
}

platform::IoStatus put_in_place(EntryOutput* out) {
    platform::IoStatus status = platform::IoStatus::ok;
    if (!output_waits(*out)) return status;
    status = platform::file_rename_at(out->folder, out->temporary, out->name);
    if (status != platform::IoStatus::ok) platform::file_delete_at(out->folder, out->temporary);
    forget_output(out);
    return status;
}

platform::IoStatus close_output(EntryOutput* out, const FileHeader& h) {
    platform::IoStatus status = finish_output(out, h);
    platform::IoStatus placed = put_in_place(out);
    return status != platform::IoStatus::ok ? status : placed;
}

void abandon_output(EntryOutput* out) {
    if (!platform::is_open(out->folder)) return;
    platform::file_close(&out->file);
    platform::file_delete_at(out->folder, out->temporary[0] ? out->temporary : out->name);
    forget_output(out);
}

platform::IoStatus make_entry_directory(const Destination& d, const char* relative_path,
                                        const FileHeader& h, MadeDirectories* made,
                                        bool* made_now) {
    platform::IoStatus status = make_folder_beneath(d, relative_path, true, made_now);
    if (*made_now) note_made_directory(made, d, relative_path, h);
    return status;
}

void finish_made_directories(MadeDirectories* list) {
    while (MadeDirectory* m = list->newest) {
        const char* destination = m->paths;
        const char* relative = m->paths + std::strlen(destination) + 1;
        platform::Folder base, f;
        if (platform::folder_open(destination[0] ? destination : ".", &base) == platform::IoStatus::ok &&
            platform::folder_open_beneath(base, relative, false, &f) == platform::IoStatus::ok) {
            platform::file_set_dos_time(f.handle, uint16_t(m->file_time), uint16_t(m->file_time >> 16));
            if (m->mode) platform::file_set_permissions(f.handle, m->mode);
        }
        platform::folder_close(&f);
        platform::folder_close(&base);
        list->newest = m->older;
        std::free(m);
    }
}

platform::IoStatus make_folder(const Destination& d, const char* relative_path, bool* made_now) {
    return make_folder_beneath(d, relative_path, false, made_now);
}

namespace {

void remove_made(const Destination& d, const char* relative_path, bool folder) {
    platform::Folder parent;
    const char* name = nullptr;
    if (platform::folder_open_parent(d.folder, relative_path, false, &parent, &name) != platform::IoStatus::ok)
        return;
    if (folder) platform::remove_directory_at(parent, name);
    else platform::file_delete_at(parent, name);
    platform::folder_close(&parent);
}

} // namespace

void remove_made_file(const Destination& d, const char* relative_path) { remove_made(d, relative_path, false); }

void remove_made_folder(const Destination& d, const char* relative_path) { remove_made(d, relative_path, true); }

} // namespace zok::extract
