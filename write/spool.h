// spool.h - bytes held until they can go out: in memory up to a limit, then
// in a scratch file.
//
// An entry's packed data is complete only once its last segment is packed,
// and its header (which carries the packed size) goes out first, so the data
// waits here. Most entries fit the memory part; the data of a large one
// moves to a scratch file without a name (platform's file_create_scratch)
// in the archive's folder, which no way of ending the program can leave
// behind. Memory use is then bounded whatever the size of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace zok::write {

constexpr size_t spool_memory_limit = size_t(8) << 20;

struct Spool {
    std::string directory;       // where a scratch file goes
    std::vector<uint8_t> memory; // the bytes behind those in the file; writers append here
    platform::File file;         // open once bytes were moved out of memory
    uint64_t in_file = 0;        // bytes in the file
    // Reading back: the file's bytes first, then memory's.
    uint64_t read_at = 0;
};

inline uint64_t spool_size(const Spool& s) { return s.in_file + s.memory.size(); }

// Moves the memory part to the scratch file once it holds more than the
// limit. False (with *status) when the file cannot be made or written.
bool spool_settle(Spool* s, platform::IoStatus* status);

// Reads the next count bytes, from the start after the first call; false
// (with *status) on a read error or when fewer bytes are left.
bool spool_read(Spool* s, uint8_t* destination, size_t count, platform::IoStatus* status);

// Empties the spool (closing its file) for the next entry.
void spool_clear(Spool* s);

} // namespace zok::write
