// request_span.h - how much of an entry's packed data the decompressor will
// ask for.
//
// A reader changes volume only inside its input callback, when a request runs
// past the end of the part in the open volume. The decompressor asks for
// 8,192 bytes first and 8,160 per refill, and stops asking once the last
// symbol is decoded, so bytes behind its last request (the cipher padding
// behind the last symbol, say) are never read: a volume boundary behind them
// would never be reached inside the entry. Which bytes it asks for depends on
// the stream itself, so the only sure way to know is to run the real
// decompressor over the data and count. The run doubles as a check that the
// packed stream gives back the entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/unpack.h"

namespace zok {

// The decompressor state of a solid group, kept from entry to entry as a
// reader keeps it.
struct RequestSpan {
    std::unique_ptr<Unpacker> unpacker{new Unpacker()};
    std::vector<uint8_t> work = std::vector<uint8_t>(unpack_window_size + unpack_input_size);
};

struct SpanResult {
    uint32_t requested = 0; // bytes of the packed data delivered to the decompressor
    uint32_t crc = 0;       // complemented CRC-32 of what it produced
};

// Unpacks packed (the deciphered data as a reader delivers it) into
// unpacked_size bytes, continuing the stream of the previous call when solid.
SpanResult measure_request_span(RequestSpan* span, const uint8_t* packed, size_t size, bool solid,
                                uint32_t unpacked_size);

} // namespace zok
