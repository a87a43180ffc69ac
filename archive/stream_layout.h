// stream_layout.h - the layout of the packed stream: its alphabets, where
// each kind of symbol begins, the code tables behind lengths and distances,
// and the length bonuses of far matches.
//
// The decoder (archive/unpack.cpp) and the packer (pack/) both take the
// stream's layout from here, so the two cannot drift apart. Each fact of the
// format is stated once; what follows from it (where a range of symbols
// begins, an alphabet's size, the longest match) is derived beside it. The
// code tables are the stream's own: a code stands for the values from its
// base up, and the extra field of `extra` bits behind it says which (0 to
// 2^extra - 1 more). Distances are coded as distance - 1. What each side
// makes of the tables (the decoder's prepared steps, the packer's inverse
// lookups) lives with that side.
#pragma once

#include <cstdint>

namespace zok {

// ---- the window ---------------------------------------------------------------

// A match reaches at most this many bytes back; the decoder keeps as many.
constexpr uint32_t window_size = 65536;

// ---- the code tables ------------------------------------------------------------

struct CodeEntry {
    uint16_t base;
    uint8_t extra; // bits of the field behind the code
};

// Length values 0 to 255: eight codes without a field, then groups of four
// codes, each group with one extra bit more than the one before.
constexpr int length_code_count = 28;
inline constexpr CodeEntry length_codes[length_code_count] = {
    {0, 0},   {1, 0},   {2, 0},   {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},
    {8, 1},   {10, 1},  {12, 1},  {14, 1},  {16, 2},  {20, 2},  {24, 2},  {28, 2},
    {32, 3},  {40, 3},  {48, 3},  {56, 3},  {64, 4},  {80, 4},  {96, 4},  {112, 4},
    {128, 5}, {160, 5}, {192, 5}, {224, 5},
};

// Distance - 1 from 0 to 65,535: four codes without a field, then pairs of
// codes, each pair with one extra bit more than the one before.
constexpr int distance_code_count = 32;
inline constexpr CodeEntry distance_codes[distance_code_count] = {
    {0, 0},      {1, 0},      {2, 0},      {3, 0},      {4, 1},      {6, 1},
    {8, 2},      {12, 2},     {16, 3},     {24, 3},     {32, 4},     {48, 4},
    {64, 5},     {96, 5},     {128, 6},    {192, 6},    {256, 7},    {384, 7},
    {512, 8},    {768, 8},    {1024, 9},   {1536, 9},   {2048, 10},  {3072, 10},
    {4096, 11},  {6144, 11},  {8192, 12},  {12288, 12}, {16384, 13}, {24576, 13},
    {32768, 14}, {49152, 14},
};

// Distance - 1 of a short match, 0 to 255, in eight codes.
constexpr int short_code_count = 8;
inline constexpr CodeEntry short_codes[short_code_count] = {
    {0, 2}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {64, 6}, {128, 6}, {192, 6},
};

// One past the largest value a table's last code stands for.
constexpr uint32_t code_table_end(const CodeEntry* codes, int count) {
    return codes[count - 1].base + (1u << codes[count - 1].extra);
}
constexpr uint32_t max_length_value = code_table_end(length_codes, length_code_count) - 1; // 255
constexpr uint32_t max_short_distance = code_table_end(short_codes, short_code_count);      // 256

// ---- lengths --------------------------------------------------------------------

// A match's length is the value of its length code plus the base of its
// kind, plus the bonuses its distance earns.
constexpr uint32_t long_length_base = 3;   // long matches (main symbols from sym_long on)
constexpr uint32_t stored_length_base = 2; // matches at a stored distance (the repeat alphabet)
constexpr uint32_t short_match_length = 2; // short matches have no length code

// A long match or a match at a stored distance that lies at least
// far_distance back is one byte longer; a match at a stored distance at
// least mid_distance back is one byte longer again.
constexpr uint32_t far_distance = 8192;
constexpr uint32_t mid_distance = 257;

// The longest match: a long match's largest length value with its bonus
// (a stored distance reaches the same).
constexpr uint32_t max_match_length = long_length_base + max_length_value + 1; // 259
static_assert(stored_length_base + max_length_value + 2 == max_match_length);

// ---- the alphabets ----------------------------------------------------------------

// The main alphabet of LZ mode, range after range:
//   0 to 255     a literal: the byte itself
//   256          the last length again, at the latest distance
//   257 to 260   the latest to the fourth latest stored distance; a repeat
//                symbol (a length code) and its field follow
//   261 to 268   a short match: short code (symbol - 261) and its field
//   269          a table header follows
//   270 to 297   a long match: length code (symbol - 270) and its field,
//                then a distance symbol and its field
constexpr int literal_symbols = 256;
constexpr int sym_repeat_last = literal_symbols;                  // 256
constexpr int stored_distances = 4; // the decoder keeps a ring of the last four
constexpr int sym_stored_distance = sym_repeat_last + 1;          // 257
constexpr int sym_short = sym_stored_distance + stored_distances; // 261
constexpr int sym_new_tables = sym_short + short_code_count;      // 269
constexpr int sym_long = sym_new_tables + 1;                      // 270
constexpr int main_symbols = sym_long + length_code_count;        // 298

// Distance symbols 32 to 47 have no code in the table (see unpack.cpp for
// what the decoder makes of them).
constexpr int distance_symbols = 48;
// Symbols after a stored distance: the length codes.
constexpr int repeat_symbols = length_code_count; // 28

// The audio alphabet of one channel: 256 coded differences, then the
// request for a table header.
constexpr int sym_audio_new_tables = 256;
constexpr int audio_symbols = sym_audio_new_tables + 1; // 257
constexpr int max_audio_channels = 4;

// ---- the table header -------------------------------------------------------------

// A header carries code lengths of at most max_code_length bits, coded with
// length_code_symbols symbols, for the three LZ tables in a row (main,
// distance, repeat) or for one audio table per channel. Symbols 0 to
// max_code_length add to the length at their position (the previous
// header's, or zero), modulo 16. The three run codes above them each fill
// a run of base to base + 2^extra - 1 positions, the field of extra bits
// behind the symbol saying how many.
constexpr int max_code_length = 15;

struct RunCode {
    int symbol;
    int base;  // the shortest run
    int extra; // bits of the field behind the symbol
};
// 16: the length before, 3 to 6 times; 17: 3 to 10 zeros; 18: 11 to 138 zeros.
inline constexpr RunCode run_previous = {max_code_length + 1, 3, 2};
inline constexpr RunCode run_zeros = {run_previous.symbol + 1, 3, 3};
inline constexpr RunCode run_long_zeros = {run_zeros.symbol + 1, 11, 7};
constexpr int run_longest(const RunCode& run) { return run.base + (1 << run.extra) - 1; }

constexpr int length_code_symbols = run_long_zeros.symbol + 1; // 19
constexpr int lz_table_size = main_symbols + distance_symbols + repeat_symbols; // 374
constexpr int table_lengths_size = max_audio_channels * audio_symbols;         // 1,028

} // namespace zok
