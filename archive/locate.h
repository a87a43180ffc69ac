// locate.h - finding an archive appended to a self-extractor's own file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zok {

// Reads up to size bytes at position into buffer; returns the count read
// (0 at end of file or on an error).
using ReadAtFn = size_t (*)(void* context, uint32_t position, uint8_t* buffer, size_t size);

// A ReadAtFn over an open file; context points to its platform::File.
size_t read_file_for_search(void* context, uint32_t position, uint8_t* buffer, size_t size);

constexpr uint32_t sfx_search_step = 2000;
constexpr size_t sfx_search_read = 2048;

// The plain self-extractor's search: windows of 2,048 bytes every 2,000
// bytes while the window start is below search_limit; the first position
// holding all 7 marker bytes wins. buffer holds sfx_search_read bytes.
// Returns true and the marker's offset, or false when there is none.
bool locate_archive(ReadAtFn read_at, void* context, uint32_t search_limit, uint8_t* buffer,
                    uint32_t* marker_offset);

} // namespace zok
