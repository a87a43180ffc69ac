// entry_output.cpp - output files and directories of extracted entries.
//
// The list of made directories is a chain of single allocations, each new
// one in front: it costs the self-extractor stub a few hundred bytes of
// code and walks newest first without a second pass.
#include "extract/entry_output.h"

#include <cstdlib>
#include <cstring>

#include "platform/file_mode.h"
#include "platform/program_end.h"

namespace zok::extract {

struct MadeDirectory {
    MadeDirectory* older;
    uint32_t file_time;
    uint16_t mode; // 0: none, only the time is put back
    char path[1];  // as long as the path needs
};

namespace {

void forget_output(EntryOutput* out) {
    platform::keep_at_end(out->removal);
    out->removal = -1;
    out->path[0] = '\0';
}

void note_made_directory(MadeDirectories* list, const char* path, const FileHeader& h) {
    size_t length = std::strlen(path);
    MadeDirectory* d = static_cast<MadeDirectory*>(std::malloc(sizeof(MadeDirectory) + length));
    if (d == nullptr) return; // it keeps the time it has now
    d->older = list->newest;
    d->file_time = h.file_time;
    d->mode = entry_unix_mode(h);
    std::memcpy(d->path, path, length + 1);
    list->newest = d;
}

} // namespace

platform::IoStatus open_output(EntryOutput* out, const char* path, uint8_t attributes,
                               const FileHeader& h, Existing existing) {
    size_t length = std::strlen(path);
    if (length >= output_path_capacity) return platform::IoStatus::not_found;
    const bool own_mode = entry_unix_mode(h) != 0;
    platform::IoStatus status =
        existing == Existing::replace
            ? platform::file_create_anew(path, attributes, &out->file, own_mode)
            : platform::file_create_new(path, attributes, &out->file, own_mode);
    if (status != platform::IoStatus::ok) return status;
    std::memcpy(out->path, path, length + 1);
    out->removal = platform::remove_at_end(path);
    return status;
}

platform::IoStatus close_output(EntryOutput* out, const FileHeader& h) {
    platform::file_set_dos_time(out->file, uint16_t(h.file_time), uint16_t(h.file_time >> 16));
    if (uint16_t mode = entry_unix_mode(h)) platform::file_set_permissions(out->file, mode);
    platform::IoStatus status = platform::file_close_checked(&out->file);
    forget_output(out);
    return status;
}

void abandon_output(EntryOutput* out) {
    if (!output_is_open(*out)) return;
    platform::file_close(&out->file);
    platform::file_delete(out->path);
    forget_output(out);
}

platform::IoStatus make_entry_directory(const char* path, const FileHeader& h,
                                        MadeDirectories* made) {
    platform::make_parent_directories(path);
    platform::IoStatus status = platform::make_directory(path);
    if (status == platform::IoStatus::ok) note_made_directory(made, path, h);
    return status;
}

void finish_made_directories(MadeDirectories* list) {
    while (MadeDirectory* d = list->newest) {
        platform::File f;
        if (platform::directory_open(d->path, &f) == platform::IoStatus::ok) {
            platform::file_set_dos_time(f, uint16_t(d->file_time), uint16_t(d->file_time >> 16));
            if (d->mode) platform::file_set_permissions(f, d->mode);
            platform::file_close(&f);
        }
        list->newest = d->older;
        std::free(d);
    }
}

} // namespace zok::extract
