// crc32.h - the CRC-32 (reflected, polynomial 0xEDB88320) behind every check
// of the archive format.
//
// crc32_table is the classic one-byte table; the cipher mixes its keys with
// it, so it is program-wide and built once at start-up. crc32_update neither
// complements on entry nor on exit: callers start from 0xFFFFFFFF and
// complement the final value themselves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zok {

extern uint32_t crc32_table[256];

// Fills crc32_table (and the wider tables the fast update uses). Call once
// before the first check.
void build_crc32_table();

// Feeds size bytes to the running value v and returns the new value.
uint32_t crc32_update(uint32_t v, const void* data, size_t size);

} // namespace zok
