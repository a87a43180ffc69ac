// stream_codes.h - the packed stream as the encoder sees it: from lengths and
// distances back to codes.
//
// The decoder turns symbols into lengths and distances; the encoder goes the
// other way. The layout both follow (alphabets, symbol ranges, code tables,
// bonuses) is archive/stream_layout.h; this header adds the encoder's side
// of it: the inverse lookups (value -> code), the rules that decide which
// match kinds can carry a given length and distance, and the tokens and
// match history the parsers and the block coder share.
#pragma once

#include <cstdint>

#include "archive/stream_layout.h"

namespace zok::pack {

// Every match kind can carry 257 bytes (a stored distance below
// mid_distance tops out there), so the parsers never make a longer one.
constexpr int max_match = int(stored_length_base + max_length_value); // 257
// The farthest distance the encoder uses: a token keeps it in 16 bits.
constexpr uint32_t max_distance = window_size - 1;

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
inline int min_long_length(uint32_t dist) { return int(long_length_base) + long_bonus(dist); }
inline int min_stored_length(uint32_t dist) { return int(stored_length_base) + stored_bonus(dist); }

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
    uint16_t d[stored_distances] = {0, 0, 0, 0};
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
        for (int k = 0; k < stored_distances; ++k) {
            if (h->d[k] == dist && int(len) >= min_stored_length(dist)) {
                t.sym = uint16_t(sym_stored_distance + k);
                break;
            }
        }
        if (t.sym == 0xFFFF) {
            if (len == short_match_length)
                t.sym = uint16_t(sym_short + short_code(dist - 1));
            else
                t.sym = uint16_t(sym_long + length_code(len - uint32_t(min_long_length(dist))));
        }
    }
    history_push(h, dist, len);
    return t;
}

} // namespace zok::pack
