// locate.h - finding an archive appended to a self-extractor's own file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/byte_source.h"

namespace zok {

constexpr uint32_t sfx_search_step = 2000;
constexpr size_t sfx_search_read = 2048;

// The plain self-extractor's search: windows of 2,048 bytes every 2,000
// bytes while the window start is below search_limit; the first position
// holding all 7 marker bytes wins; a failed read counts as the end of the
// source. buffer holds sfx_search_read bytes. Returns true and the
// marker's offset, or false when there is none.
bool locate_archive(const ByteSource& source, uint32_t search_limit, uint8_t* buffer,
                    uint32_t* marker_offset);

} // namespace zok
