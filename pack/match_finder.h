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

#include <algorithm>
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

// The table value that stands for position pos, and back.
inline int32_t mf_stored(const MatchFinder* mf, int32_t pos) { return mf->origin + pos; }
inline int32_t mf_position(const MatchFinder* mf, int32_t stored) { return stored - mf->origin; }

// The entry of the two bytes at p in the pair table.
inline uint32_t mf_pair_slot(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

// Distance to the newest earlier position that starts with the same two
// bytes, or 0 if there is none (or it lies more than 65,535 bytes back).
// Must be asked before pos is inserted. An entry at or above the origin
// was made from this buffer at the same two bytes, so it needs no compare.
inline uint32_t mf_pair_distance(const MatchFinder* mf, int32_t pos) {
    if (pos + 1 >= mf->size) return 0;
    int32_t cand = mf_position(mf, mf->pair_head[mf_pair_slot(mf->buf + pos)]);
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

// ---- the hash chains' search, inline: the fast parsers call it at nearly
// every position, and a call per position costs as much as a short walk.

constexpr int32_t mf_ring_mask = 0xFFFF;
constexpr int32_t mf_reach = 65535; // the farthest distance

inline uint32_t mf_hash4(const uint8_t* p, int bits) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - bits);
}

inline uint32_t mf_hash3(const uint8_t* p, int bits) {
    uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    return (v * 2654435761u) >> (32 - bits);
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

// ---- the binary trees' search, inline: the near-optimal parser runs it at
// nearly every position.

constexpr int32_t mf_empty_entry = -1;
constexpr int mf_head3_bits = 15;
// The longest stretch a tree walk compares.
constexpr int mf_max_walk_length = 258;

// The oldest position a search at pos may still use, less one.
inline int32_t mf_cutoff_at(int32_t pos) { return pos > mf_reach ? pos - mf_reach - 1 : -1; }

// One step of the tree search at pos: with report, every match longer
// than those before it, up to limit, into out (at most max_out; a longer
// one replaces the last when full); returns the count. Makes pos the root
// of its bucket's tree either way; the caller moves mf->next on.
//
// The walk keeps, on its way down, the two places where the new
// position's subtrees hang: nodes whose bytes compare below the new
// position's go to its left subtree, those above to its right, so when the
// walk ends the new position is the root of a tree in the same order, and
// the old root with everything behind it is below it. Comparisons skip the
// bytes that both the best node on the lower side and the best on the upper
// side share with the new position, since every node between them shares
// them too. A match at least as long as nice ends the walk and hands the
// found node's subtrees to the new position.
//
// The walk compares up to the end of the buffer (at most 258 bytes) and
// stops at the finder's one nice length, whatever limit the caller has: a
// tree stays in order only while every walk treats the same prefixes as
// equal. Only the reported lengths are cut at limit.
template <bool report>
__attribute__((always_inline)) inline int mf_tree_step(MatchFinder* mf, int32_t pos, int limit, Match* out, int max_out) {
    // Everything the walk reads, in locals: the walk stores through plain
    // int32_t pointers, which could otherwise alias the finder's fields and
    // make every step reload them.
    const uint8_t* const buf = mf->buf;
    const int32_t size = mf->size;
    const int32_t origin = mf->origin;
    int32_t* const child = mf->child.data();
    int32_t* const head = mf->head.data();
    int32_t* const head3 = mf->head3.data();
    int32_t* const pair = mf->pair_head.data();
    const int hash_bits = mf->hash_bits;
    int count = 0;
    const uint8_t* const here = buf + pos;
    if (pos + 1 < size) pair[mf_pair_slot(here)] = origin + pos;
    if (pos + 4 > size) return 0;
    const int walk_limit = std::min(size - pos, int32_t(mf_max_walk_length));
    const int nice = std::min(mf->tree_nice, walk_limit);
    if (limit > walk_limit) limit = walk_limit;
    // Stored values at or below this are stale or out of reach.
    const int32_t cutoff = origin + mf_cutoff_at(pos);
    uint32_t h3, h;
    if (pos + 8 <= size) {
        // One load gives this position's hashes and the next one's, whose
        // buckets are wanted next: start loading them.
        uint64_t v;
        std::memcpy(&v, here, 8);
        const uint32_t v0 = uint32_t(v), v1 = uint32_t(v >> 8);
        h3 = ((v0 & 0xFFFFFF) * 2654435761u) >> (32 - mf_head3_bits);
        h = (v0 * 2654435761u) >> (32 - hash_bits);
        __builtin_prefetch(&head[(v1 * 2654435761u) >> (32 - hash_bits)], 1);
        __builtin_prefetch(&head3[((v1 & 0xFFFFFF) * 2654435761u) >> (32 - mf_head3_bits)], 1);
        __builtin_prefetch(&pair[v1 & 0xFFFF], 1);
    } else {
        h3 = mf_hash3(here, mf_head3_bits);
        h = mf_hash4(here, hash_bits);
    }

    // The newest position with the same three first bytes: a match of
    // length 3, which the four-byte trees cannot see.
    int32_t cand3 = head3[h3];
    head3[h3] = origin + pos;
    // A node's length must pass this to be reported: the longest so far,
    // or past any length once the limit is reached.
    int report_above = 3;
    if (report && limit >= 3 && cand3 > cutoff) {
        const int32_t p3 = cand3 - origin;
        if (std::memcmp(buf + p3, here, 3) == 0) {
            int l3 = match_length(buf, pos, p3, limit);
            out[count++] = Match{uint16_t(l3), uint16_t(pos - p3)};
            report_above = l3;
        }
    }
    if (!report || report_above >= limit) report_above = mf_max_walk_length;

    int32_t node = head[h]; // stored values from here on
    head[h] = origin + pos;
    int32_t* pending_lower = &child[2 * (pos & mf_ring_mask)];
    int32_t* pending_upper = pending_lower + 1;
    if (node <= cutoff) {
        *pending_lower = mf_empty_entry;
        *pending_upper = mf_empty_entry;
        return count;
    }
    int lower_len = 0, upper_len = 0, len = 0;
    int depth = mf->tree_depth;
    for (;;) {
        const int32_t node_pos = node - origin;
        const uint8_t* const there = buf + node_pos;
        // The bytes from len on: eight at a time while they lie inside the
        // walk's stretch, then one at a time.
        for (;;) {
            if (len + 8 <= walk_limit) {
                uint64_t x, y;
                std::memcpy(&x, here + len, 8);
                std::memcpy(&y, there + len, 8);
                if (x != y) {
                    len += __builtin_ctzll(x ^ y) >> 3;
                    break;
                }
                len += 8;
            } else {
                while (len < walk_limit && here[len] == there[len]) ++len;
                break;
            }
        }
        int32_t* const links = &child[2 * (node_pos & mf_ring_mask)];
        if (len > report_above) {
            int real = std::min(len, limit);
            report_above = real >= limit ? mf_max_walk_length : real;
            Match m{uint16_t(real), uint16_t(pos - node_pos)};
            if (count < max_out) out[count++] = m;
            else out[count - 1] = m;
        }
        if (len >= nice) {
            // The found node's subtrees become the new root's.
            *pending_lower = links[0];
            *pending_upper = links[1];
            return count;
        }
        if (there[len] < here[len]) {
            *pending_lower = node;
            pending_lower = links + 1;
            node = *pending_lower;
            lower_len = len;
            if (upper_len < len) len = upper_len;
        } else {
            *pending_upper = node;
            pending_upper = links;
            node = *pending_upper;
            upper_len = len;
            if (lower_len < len) len = lower_len;
        }
        if (node <= cutoff || --depth <= 0) {
            *pending_lower = mf_empty_entry;
            *pending_upper = mf_empty_entry;
            return count;
        }
    }
}

} // namespace zok::pack
