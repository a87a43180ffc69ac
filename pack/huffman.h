// huffman.h - code lengths with a length limit, and the canonical codes the decoder builds from them.
//
// The decoder accepts code lengths up to 15 and assigns canonical codes:
// shorter codes first, within a length in symbol order. Lengths come from
// package-merge, which gives the optimal lengths under the limit directly
// instead of repairing an unlimited tree; the alphabets are small (at most
// 298 symbols per table), so its cost is negligible next to parsing.
#pragma once

#include <cstdint>

namespace zok::pack {

// Fills lengths[0..n) with optimal code lengths of at most limit bits for
// the frequencies freq[0..n) (n at most 1,028). Unused symbols get 0; a lone
// used symbol gets length 1, so every coded symbol costs at least one bit.
void huffman_lengths(const uint32_t* freq, int n, int limit, uint8_t* lengths);

// Fills codes[0..n) with the canonical codes of the lengths (value of the
// code in its low `length` bits, written most significant bit first).
void canonical_codes(const uint8_t* lengths, int n, uint16_t* codes);

} // namespace zok::pack
