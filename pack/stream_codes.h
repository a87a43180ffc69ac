// stream_codes.h - the symbol alphabets and code tables of the packed stream, as the encoder sees them.
//
// The decoder turns symbols into lengths and distances; the encoder goes the
// other way, so this header holds the same tables plus the inverse lookups
// (value -> code) and the rules that decide which match kinds can carry a
// given length and distance. Everything the parsers, the block coder and the
// tests share about the stream lives here, so no part keeps its own copy.
#pragma once

#include <cstdint>

namespace zok::pack {

// Alphabet sizes and where each one sits in a table header.
constexpr int main_symbols = 298;
constexpr int distance_symbols = 48;
constexpr int repeat_symbols = 28;
constexpr int length_code_symbols = 19;
constexpr int audio_symbols = 257;
constexpr int lz_table_size = main_symbols + distance_symbols + repeat_symbols; // 374
constexpr int max_channels = 4;
constexpr int max_table_size = audio_symbols * max_channels; // 1028
constexpr int max_code_length = 15;

// Symbols of the main alphabet.
constexpr int sym_repeat_last = 256;    // same length and distance as the last match
constexpr int sym_stored_distance = 257; // 257..260: one of the four last distances
constexpr int sym_short = 261;          // 261..268: length 2, distance 1..256
constexpr int sym_new_tables = 269;     // a table header follows
constexpr int sym_long = 270;           // 270..297: length code, then a distance symbol
constexpr int audio_new_tables = 256;   // the new-tables symbol of an audio table

// Lengths and distances. Every match kind can carry 257 bytes (a stored
// distance below 257 tops out there), so the parsers never make a longer one.
constexpr int max_match = 257;
constexpr uint32_t max_distance = 65535;
constexpr uint32_t far_distance = 8192; // long and stored-distance matches get +1 length
constexpr uint32_t mid_distance = 257;  // stored-distance matches get another +1

struct CodeEntry {
    uint16_t base;
    uint8_t extra;
};

extern const CodeEntry length_codes[28];
extern const CodeEntry distance_codes[32];
extern const CodeEntry short_codes[8];

// Length code of a value 0..255 (what a length symbol adds to its fixed
// minimum).
inline int length_code(uint32_t v) {
    if (v < 8) return int(v);
    int n = 31 - __builtin_clz(v); // 3..7
    return 4 * (n - 1) + int((v >> (n - 2)) & 3);
}

// Distance code of distance - 1 (0..65534).
inline int distance_code(uint32_t v) {
    if (v < 4) return int(v);
    int n = 31 - __builtin_clz(v);
    return 2 * n + int((v >> (n - 1)) & 1);
}

// Short-distance code of distance - 1 (0..255).
inline int short_code(uint32_t v) {
    if (v < 8) return v < 4 ? 0 : 1;
    int n = 31 - __builtin_clz(v); // 3..7
    return n <= 6 ? n - 1 : 6 + int((v >> 6) & 1);
}

// What the decoder adds to a long match's coded length for this distance.
inline int long_bonus(uint32_t dist) { return dist >= far_distance ? 1 : 0; }
// ... and to a stored-distance match's coded length.
inline int stored_bonus(uint32_t dist) {
    return (dist >= far_distance ? 1 : 0) + (dist >= mid_distance ? 1 : 0);
}
inline int min_long_length(uint32_t dist) { return 3 + long_bonus(dist); }
inline int min_stored_length(uint32_t dist) { return 2 + stored_bonus(dist); }

// One coded unit of an LZ block: a literal (sym < 256), or a match whose
// kind is already chosen (sym is its main symbol). In an audio block sym is
// the coded difference and len the channel.
struct Token {
    uint16_t sym;
    uint16_t len;
    uint16_t dist;
};

// The match history the decoder keeps: the four last distances, most
// recent first, and the last length. The last distance is always d[0].
struct MatchHistory {
    uint16_t d[4] = {0, 0, 0, 0};
    uint16_t last_len = 0;
};

inline void history_push(MatchHistory* h, uint32_t dist, uint32_t len) {
    h->d[3] = h->d[2];
    h->d[2] = h->d[1];
    h->d[1] = h->d[0];
    h->d[0] = uint16_t(dist);
    h->last_len = uint16_t(len);
}

// Chooses the cheapest kind that can carry a match and returns its token; the
// history is updated the way the decoder will. The caller guarantees that
// len >= 2 and that some kind can carry it (len >= min_long_length, or a
// stored distance, or len 2 at distance 256 or less).
inline Token make_match(MatchHistory* h, uint32_t len, uint32_t dist) {
    Token t;
    t.len = uint16_t(len);
    t.dist = uint16_t(dist);
    t.sym = 0xFFFF;
    if (dist == h->d[0] && len == h->last_len && dist != 0) {
        t.sym = sym_repeat_last;
    } else {
        for (int k = 0; k < 4; ++k) {
            if (h->d[k] == dist && int(len) >= min_stored_length(dist)) {
                t.sym = uint16_t(sym_stored_distance + k);
                break;
            }
        }
        if (t.sym == 0xFFFF) {
            if (len == 2)
                t.sym = uint16_t(sym_short + short_code(dist - 1));
            else
                t.sym = uint16_t(sym_long + length_code(len - uint32_t(min_long_length(dist))));
        }
    }
    history_push(h, dist, len);
    return t;
}

} // namespace zok::pack
