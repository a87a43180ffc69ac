// entry_output.cpp - times and permissions of extracted files and
// directories.
//
// The list of made directories is a chain of single allocations, each new
// one in front: it costs the self-extractor stub a few hundred bytes of
// code and walks newest first without a second pass.
#include "archive/entry_output.h"

#include <cstdlib>
#include <cstring>

#include "platform/file_mode.h"

namespace zok {

struct MadeDirectory {
    MadeDirectory* older;
    uint32_t file_time;
    uint16_t mode; // 0: none, only the time is put back
    char path[1];  // as long as the path needs
};

void finish_output(platform::File f, const FileHeader& h) {
    platform::file_set_dos_time(f, uint16_t(h.file_time), uint16_t(h.file_time >> 16));
    if (uint16_t mode = entry_unix_mode(h)) platform::file_set_permissions(f, mode);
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

} // namespace zok
