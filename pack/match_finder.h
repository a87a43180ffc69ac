// match_finder.h - finds earlier occurrences of the bytes at a position within the last 65,535 bytes.
//
// Two ways to look, chosen when the finder is reset:
// - Hash chains (the fast levels): the head of each hash bucket is the
//   newest position with that hash, and each position links to the previous
//   one of its bucket.
// - Binary trees (the near-optimal levels): each bucket of a four-byte hash
//   holds a tree of its positions ordered by the bytes that follow them,
//   newest at the root. A search walks down from the root and re-roots the
//   tree at the new position on the way, so it meets the longest matches
//   without looking at every candidate of the bucket; a table of three-byte
//   hashes adds the newest match of length 3.
// Links of both live in rings of 64 Ki entries, exactly the reach of a
// distance. A table indexed by the two bytes at a position keeps the newest
// position of each pair, which is all a short match (length 2, distance up
// to 256) needs; indexed by the bytes themselves it needs no hash and no
// compare, and a small input touches only the entries of the pairs it has.
//
// Tables hold positions plus an origin that grows with every reset, so a
// reset clears nothing: an entry from an earlier buffer lies below the
// origin and reads as empty. That keeps small inputs cheap. Callers insert
// positions in order and search at the next position to insert; the search
// inserts that position itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "pack/stream_codes.h"

namespace zok::pack {

// The farthest distance searched, and the rings that link positions: one
// entry for each position within reach.
constexpr int32_t mf_reach = int32_t(max_distance);
constexpr int32_t mf_ring_size = mf_reach + 1; // 65,536
constexpr int32_t mf_ring_mask = mf_ring_size - 1;
// The pair table: one entry for each value of two bytes.
constexpr int32_t mf_pair_slots = 1 << 16;

struct Match {
    uint16_t len;
    uint16_t dist;
};

struct MatchFinder {
    const uint8_t* buf = nullptr;
    int32_t size = 0; // bytes in buf
    int32_t next = 0; // next position to insert
    bool tree = false;
    int hash_bits = 16;
    int hash_len = 3; // chains: bytes hashed (4 keeps chains short for the fast parsers)
    int32_t origin = 0; // tables hold origin + position
    int32_t end_of_origin = 0;
    std::vector<int32_t> head;      // per hash: newest position (a tree's root)
    std::vector<int32_t> prev;      // chains: per position mod 65,536, the previous one of its chain
    std::vector<int32_t> child;     // trees: per position mod 65,536, its two subtrees
    std::vector<int32_t> head3;     // trees: per three-byte hash, the newest position
    std::vector<int32_t> pair_head; // per two-byte value: newest position
    int tree_depth = 0;             // trees: nodes a search visits at most
    int tree_nice = 0;              // trees: a match this long ends a search
    // Trees: nodes an insertion by mf_insert_to visits at most (mf_reset
    // makes it depth). A shallower insertion keeps the tree in order but
    // drops the older nodes below where it stops.
    int tree_insert_depth = 0;
};

// Starts over on buf[0, size). tree chooses binary trees over hash chains:
// a search visits at most depth nodes and ends at a match of nice bytes
// (for every search of the trees alike, see mf_all).
void mf_reset(MatchFinder* mf, const uint8_t* buf, int32_t size, int hash_bits, int hash_len,
              bool tree, int depth, int nice);

// Inserts the positions from mf->next up to end (exclusive).
void mf_insert_to(MatchFinder* mf, int32_t end);

// Every match at pos = mf->next that is longer than the ones found before
// it (so lengths increase), of at most limit bytes, stopping at nice bytes
// (trees: at the nice length given to mf_reset). Writes at most max_out
// entries; returns their count. Inserts pos.
int mf_all(MatchFinder* mf, int32_t pos, int limit, int depth, int nice, Match* out, int max_out);

// What the near-optimal parser needs at each position of [mf->next, end)
// (trees only), all in one run: pair_dist[i] is the distance from
// mf->next + i back to the newest position that starts with the same two
// bytes (0: none within mf_reach), and the matches there, as mf_all
// reports them with the limit min(max_len, limit_end - pos), are (*matches)[first[i]] up to
// (*matches)[first[i + 1]]. A match of skip_len bytes or more makes the
// positions inside it insertions only, of at most skip_depth nodes, with no
// matches: *skip_to is where they end, carried from one run to the next.
// first has room for one more entry than there are positions; matches
// grows as needed and is never shrunk. Inserts every position up to end.
void mf_tree_collect(MatchFinder* mf, int32_t end, int32_t limit_end, int max_len, int skip_len,
                     int skip_depth, int32_t* skip_to, std::vector<Match>* matches,
                     uint32_t* first, uint32_t* pair_dist);

// The table value that stands for position pos, and back.
inline int32_t mf_stored(const MatchFinder* mf, int32_t pos) { return mf->origin + pos; }
inline int32_t mf_position(const MatchFinder* mf, int32_t stored) { return stored - mf->origin; }

// The entry of the two bytes at p in the pair table.
inline uint32_t mf_pair_slot(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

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

// ---- the hash chains' search, inline: the fast parsers call it at nearly
// every position, and a call per position costs as much as a short walk.

// The hash of bytes already loaded into v (three of them: v below 2^24),
// for a table of 2^bits entries.
inline uint32_t mf_hash_value(uint32_t v, int bits) { return (v * 2654435761u) >> (32 - bits); }

inline uint32_t mf_hash4(const uint8_t* p, int bits) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return mf_hash_value(v, bits);
}

inline uint32_t mf_hash3(const uint8_t* p, int bits) {
    return mf_hash_value(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16), bits);
}

// Hash of the first hash_len (3 or 4) bytes at p; p has 4 readable bytes
// whenever hash_len is 4.
inline uint32_t mf_chain_hash(const MatchFinder* mf, const uint8_t* p) {
    return mf->hash_len == 4 ? mf_hash4(p, mf->hash_bits) : mf_hash3(p, mf->hash_bits);
}

__attribute__((always_inline)) inline void mf_note_pair(MatchFinder* mf, int32_t pos) {
    if (pos + 1 < mf->size)
        mf->pair_head[mf_pair_slot(mf->buf + pos)] = mf_stored(mf, pos);
}

// The chain walk at pos = mf->next: every match longer than those before it
// (of hash_len bytes or more, at most limit, limit <= size - pos), into out
// (at most max_out; a longer one replaces the last when full), looking at
// no more than depth chain entries and stopping at nice bytes. Returns the
// count. Inserts pos, first, with the one hash the walk needs too: the
// ring entry it overwrites belongs to a position a whole ring back, which
// the walk never reads. The walk rejects most candidates with one byte
// compare at the current best length before comparing whole words, and it
// stops as soon as a candidate lies beyond the reach of a distance: older
// links in the ring have been overwritten by then.
__attribute__((always_inline)) inline int mf_chain_search(MatchFinder* mf, int32_t pos, int limit,
                                                          int depth, int nice, Match* out,
                                                          int max_out) {
    int count = 0;
    const uint8_t* buf = mf->buf;
    // The next position's buckets are wanted next: start loading them.
    if (pos + 5 <= mf->size) {
        __builtin_prefetch(&mf->head[mf_chain_hash(mf, buf + pos + 1)], 1);
        __builtin_prefetch(&mf->pair_head[mf_pair_slot(buf + pos + 1)], 1);
    }
    if (pos + mf->hash_len <= mf->size) {
        uint32_t h = mf_chain_hash(mf, buf + pos);
        int32_t cand = mf_position(mf, mf->head[h]);
        mf->prev[pos & mf_ring_mask] = mf->head[h];
        mf->head[h] = mf_stored(mf, pos);
        int best = 2;
        if (nice > limit) nice = limit;
        if (limit < mf->hash_len) depth = 0;
        // Below this lie stale entries (negative) and positions out of reach.
        const int32_t cutoff = pos > mf_reach ? pos - mf_reach - 1 : -1;
        while (cand > cutoff && depth-- > 0) {
            if (buf[cand + best] == buf[pos + best] && buf[cand] == buf[pos]) {
                int len = match_length(buf, pos, cand, limit);
                if (len > best) {
                    best = len;
                    if (count < max_out) ++count;
                    out[count - 1] = Match{uint16_t(len), uint16_t(pos - cand)};
                    if (len >= nice) break;
                }
            }
            int32_t older = mf_position(mf, mf->prev[cand & mf_ring_mask]);
            if (older >= cand) break;
            cand = older;
        }
    }
    mf_note_pair(mf, pos);
    mf->next = pos + 1;
    return count;
}

// Longest match at pos = mf->next of at most limit bytes (limit <= size -
// pos), looking at no more than depth chain entries and stopping at nice
// bytes. Returns its length (0 if none of hash_len bytes or more) and sets
// *dist. Inserts pos. Hash chains only.
__attribute__((always_inline)) inline int mf_longest(MatchFinder* mf, int32_t pos, int limit, int depth, int nice,
                      uint32_t* dist) {
    Match best{0, 0};
    mf_chain_search(mf, pos, limit, depth, nice, &best, 1);
    *dist = best.dist;
    return best.len;
}

} // namespace zok::pack
