// locate.cpp - the plain self-extractor's search for the appended archive.
//
// The search reads its own file in overlapping windows rather than all at
// once, so it needs one small buffer and never reads past the search limit
// by more than one window. Its quirks are part of what users can observe and
// are kept: windows start every sfx_search_step bytes, a position is tried
// only while it lies more than marker_size bytes before the end of what was
// read, and the first byte of the marker is found with memchr before the
// other six are compared.
#include "archive/locate.h"

#include <cstring>

#include "archive/format.h"

namespace zok {

static_assert(sfx_search_read - sfx_search_step >= marker_size,
              "windows overlap by enough to hold a marker across a step");

// Untrusted: the source gives whatever bytes the file holds, or fewer.
bool locate_archive(const ByteSource& source, uint32_t search_limit, uint8_t* buffer,
                    uint32_t* marker_offset) {
    const uint8_t first = marker_first_byte();
    const uint8_t* tail = marker_tail();
    for (uint32_t window = 0; window < search_limit; window += sfx_search_step) {
        size_t got = 0;
        if (!source.read_at(source.context, window, buffer, sfx_search_read, &got)) got = 0;
        if (got > sfx_search_read) got = sfx_search_read;
        // Positions i with i + marker_size < got, so a marker must end at
        // least one byte before the end of the bytes read.
        if (got > marker_size) {
            size_t end = got - marker_size; // one past the last position tried
            for (size_t i = 0; i < end; ++i) {
                const void* hit = std::memchr(buffer + i, first, end - i);
                if (!hit) break;
                i = size_t(static_cast<const uint8_t*>(hit) - buffer);
                if (std::memcmp(buffer + i + 1, tail, marker_size - 1) == 0) {
                    *marker_offset = window + uint32_t(i);
                    return true;
                }
            }
        }
        if (window > UINT32_MAX - sfx_search_step) break; // the next start would wrap
    }
    return false;
}

} // namespace zok
