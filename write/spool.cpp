// spool.cpp - the memory part and the scratch file of a spool.
//
// Bytes only ever move from memory to the end of the file, so the file holds
// the spool's first bytes and memory the rest; reading back walks the file
// from its start and then memory.
#include "write/spool.h"

#include <cstring>

namespace zok::write {

bool spool_settle(Spool* s, platform::IoStatus* status) {
    *status = platform::IoStatus::ok;
    if (s->memory.size() <= spool_memory_limit) return true;
    if (!platform::is_open(s->file)) {
        *status = platform::file_create_scratch(s->directory.c_str(), &s->file);
        if (*status != platform::IoStatus::ok) return false;
    }
    size_t written = 0;
    *status = platform::file_write(s->file, s->memory.data(), s->memory.size(), &written);
    if (*status == platform::IoStatus::ok && written != s->memory.size())
        *status = platform::IoStatus::disk_full;
    if (*status != platform::IoStatus::ok) return false;
    s->in_file += s->memory.size();
    s->memory.clear();
    return true;
}

bool spool_read(Spool* s, uint8_t* destination, size_t count, platform::IoStatus* status) {
    *status = platform::IoStatus::ok;
    if (s->read_at == 0 && platform::is_open(s->file)) {
        *status = platform::file_seek(s->file, 0);
        if (*status != platform::IoStatus::ok) return false;
    }
    while (count > 0 && s->read_at < s->in_file) {
        uint64_t left = s->in_file - s->read_at;
        size_t want = left < count ? size_t(left) : count;
        size_t got = 0;
        *status = platform::file_read(s->file, destination, want, &got);
        if (*status == platform::IoStatus::ok && got == 0) *status = platform::IoStatus::io_error;
        if (*status != platform::IoStatus::ok) return false;
        destination += got;
        count -= got;
        s->read_at += got;
    }
    if (count == 0) return true;
    uint64_t at = s->read_at - s->in_file;
    if (at + count > s->memory.size()) {
        *status = platform::IoStatus::io_error;
        return false;
    }
    std::memcpy(destination, s->memory.data() + at, count);
    s->read_at += count;
    return true;
}

void spool_clear(Spool* s) {
    if (platform::is_open(s->file)) platform::file_close(&s->file);
    s->memory.clear();
    s->in_file = 0;
    s->read_at = 0;
}

} // namespace zok::write
