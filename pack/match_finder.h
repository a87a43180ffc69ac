// match_finder.h - finds earlier occurrences of the bytes at a position within the last 65,535 bytes.
//
// Hash chains over three- or four-byte prefixes: the head of each hash bucket is the
// newest position with that hash, and each position links to the previous
// one (the links live in a 64 Ki ring, exactly the reach of a distance).
// A second table keeps the newest position of every two-byte pair, which is
// all a short match (length 2, distance up to 256) needs. Callers insert
// positions in order and search at the next position to insert; the search
// inserts that position itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace zok::pack {

struct Match {
    uint16_t len;
    uint16_t dist;
};

struct MatchFinder {
    const uint8_t* buf = nullptr;
    int32_t size = 0; // bytes in buf
    int32_t next = 0; // next position to insert
    int hash_bits = 16;
    int hash_len = 3; // bytes hashed: 4 keeps chains short for the fast parsers
    std::vector<int32_t> head;      // per hash: newest position, -1 for none
    std::vector<int32_t> prev;      // per position mod 65,536: previous one of its chain
    std::vector<int32_t> pair_head; // per two-byte value: newest position
};

void mf_reset(MatchFinder* mf, const uint8_t* buf, int32_t size, int hash_bits, int hash_len);

// Inserts the positions from mf->next up to end (exclusive).
void mf_insert_to(MatchFinder* mf, int32_t end);

// Longest match at pos = mf->next of at most limit bytes (limit <= size -
// pos), looking at no more than depth chain entries and stopping at nice
// bytes. Returns its length (0 if none of hash_len bytes or more) and sets
// *dist. Inserts pos.
int mf_longest(MatchFinder* mf, int32_t pos, int limit, int depth, int nice, uint32_t* dist);

// Every match at pos = mf->next that is longer than the ones before it on
// the chain (so lengths increase and distances are the nearest for each
// length). Writes at most max_out entries; returns their count. Inserts pos.
int mf_all(MatchFinder* mf, int32_t pos, int limit, int depth, int nice, Match* out, int max_out);

// Distance to the newest earlier position that starts with the same two
// bytes, or 0 if there is none (or it lies more than 65,535 bytes back).
// Must be asked before pos is inserted.
inline uint32_t mf_pair_distance(const MatchFinder* mf, int32_t pos) {
    if (pos + 1 >= mf->size) return 0;
    int32_t cand = mf->pair_head[mf->buf[pos] | (mf->buf[pos + 1] << 8)];
    if (cand < 0 || pos - cand > 65535) return 0;
    return uint32_t(pos - cand);
}

// Number of equal bytes at a and b (b < a), at most limit.
inline int match_length(const uint8_t* buf, int32_t a, int32_t b, int limit) {
    int len = 0;
    while (len + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, buf + a + len, 8);
        std::memcpy(&y, buf + b + len, 8);
        uint64_t diff = x ^ y;
        if (diff != 0) return len + (__builtin_ctzll(diff) >> 3);
        len += 8;
    }
    while (len < limit && buf[a + len] == buf[b + len]) ++len;
    return len;
}

} // namespace zok::pack
