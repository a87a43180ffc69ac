// crc32.h - the CRC-32 (reflected, polynomial 0xEDB88320) behind every check
// of the archive format.
//
// crc32_table is the classic one-byte table; the cipher mixes its keys with
// it. It and the wider tables of the fast update are filled before main, and
// before any other initialiser of the program runs (see crc32.cpp), so
// there is nothing to call first: every CRC and every key setup sees them
// built. Outside crc32.cpp the table is read-only. crc32_update neither
// complements on entry nor on exit: callers start from 0xFFFFFFFF and
// complement the final value themselves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zok {

extern const uint32_t (&crc32_table)[256];

// Feeds size bytes to the running value v and returns the new value.
uint32_t crc32_update(uint32_t v, const void* data, size_t size);

} // namespace zok
