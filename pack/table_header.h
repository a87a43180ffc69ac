// table_header.h - writes the table header that carries the code lengths of a block.
//
// A header codes each code length either as it is or as its difference
// (mod 16) from the length the previous header gave the same position,
// with run codes for repeats and for zeros. The writer tries both forms and
// plans the runs by a shortest-path search over the positions, priced with
// the length-code table of a first greedy plan, then rebuilt from the
// second; it writes whichever form comes out shorter.
//
// The decoder keeps the previous lengths only up to the size of the last
// header's table; what lies beyond is not defined, so a header whose table
// is larger than the last one is always written in the plain form.
#pragma once

#include <cstdint>

#include "pack/bit_writer.h"
#include "pack/pack.h"

namespace zok::pack {

// Builds the code lengths of a block from its symbol counts (layout of a
// table header: main, distance, repeat for LZ; 257 per channel for audio).
// The new-tables symbol of every table gets a code, so another header can
// always follow; audio tables also always code difference 0, so the stream
// can end with a symbol that is not a request for tables.
void build_lengths(const uint32_t* freq, bool audio, int channels, uint8_t* lengths);

// Writes a header for the lengths (bits go to w, when w is not null) and
// makes them the packer's tables in effect. Returns the bits the header
// took.
uint32_t write_table_header(BitWriter* w, Packer* p, bool audio, int channels,
                            const uint8_t* lengths);

// Bits a header for these lengths would take now, without writing it.
uint32_t table_header_bits(const Packer& p, bool audio, int channels, const uint8_t* lengths);

} // namespace zok::pack
