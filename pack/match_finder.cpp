// match_finder.cpp - hash chains and binary trees: resets, runs of insertions and the tree search.
//
// The chain walk lives in the header, inline, for the fast parsers.
//
// The tree search keeps, on its way down, the two places where the new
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
#include "pack/match_finder.h"

#include <algorithm>

namespace zok::pack {

namespace {

constexpr int32_t ring_mask = mf_ring_mask;
constexpr int32_t reach = mf_reach;
constexpr int32_t empty_entry = -1;
constexpr int head3_bits = 15;
// The longest stretch a tree walk compares.
constexpr int max_walk_length = 258;
// Tables are cleared only when the origin would pass this.
constexpr int32_t origin_limit = 0x7FFFFFFF - (1 << 22);

} // namespace

void mf_reset(MatchFinder* mf, const uint8_t* buf, int32_t size, int hash_bits, int hash_len,
              bool tree, int depth, int nice) {
    // Whatever the tables hold from before lies below the new origin.
    int64_t origin = int64_t(mf->end_of_origin);
    bool fresh = mf->head.size() != (size_t(1) << hash_bits) || mf->tree != tree ||
                 origin + size > origin_limit;
    if (fresh) origin = 0;
    mf->buf = buf;
    mf->size = size;
    mf->next = 0;
    mf->tree = tree;
    // A small input uses the front of each table only: it stays in the
    // caches, and entries from before are stale wherever they lie.
    mf->hash_bits = hash_bits;
    while (mf->hash_bits > 10 && (int32_t(1) << (mf->hash_bits - 1)) >= size) --mf->hash_bits;
    mf->hash_len = hash_len;
    mf->tree_depth = depth;
    mf->tree_nice = nice;
    mf->tree_insert_depth = depth;
    mf->origin = int32_t(origin);
    mf->end_of_origin = int32_t(origin + size);
    if (fresh) {
        mf->head.assign(size_t(1) << hash_bits, empty_entry);
        mf->pair_head.assign(mf_pair_slots, empty_entry);
        if (tree) {
            mf->child.assign(2 * mf_ring_size, empty_entry);
            mf->head3.assign(size_t(1) << head3_bits, empty_entry);
        } else {
            mf->prev.assign(mf_ring_size, empty_entry);
        }
    }
}

namespace {

// The oldest position a search at pos may still use, less one.
inline int32_t cutoff_at(int32_t pos) { return pos > reach ? pos - reach - 1 : -1; }

// What a tree step reads of the finder, copied into a local record: the
// step stores through plain int32_t pointers, which could otherwise alias
// the finder's own fields and make every step load them again.
struct Tree {
    const uint8_t* buf;
    int32_t size;
    int32_t origin;
    int32_t* child;
    int32_t* head;
    int32_t* head3;
    int32_t* pair;
    int hash_bits;
    int depth;
    int nice;
};

Tree tree_of(MatchFinder* mf) {
    return Tree{mf->buf,         mf->size,         mf->origin,        mf->child.data(),
                mf->head.data(), mf->head3.data(), mf->pair_head.data(), mf->hash_bits,
                mf->tree_depth,  mf->tree_nice};
}

// One step of the tree search at pos (see the file comment): with report,
// every match longer than those before it, up to limit, into out (at most
// max_out; a longer one replaces the last when full); returns the count.
// Makes pos the root of its bucket's tree either way.
template <bool report>
__attribute__((always_inline)) inline int tree_step(const Tree& t, int32_t pos, int limit,
                                                    Match* out, int max_out) {
    const uint8_t* const buf = t.buf;
    const int32_t origin = t.origin;
    int count = 0;
    const uint8_t* const here = buf + pos;
    if (pos + 1 < t.size) t.pair[mf_pair_slot(here)] = origin + pos;
    if (pos + 4 > t.size) return 0;
    const int walk_limit = std::min(t.size - pos, int32_t(max_walk_length));
    const int nice = std::min(t.nice, walk_limit);
    if (limit > walk_limit) limit = walk_limit;
    // Stored values at or below this are stale or out of reach.
    const int32_t cutoff = origin + cutoff_at(pos);
    uint32_t h3, h;
    if (pos + 8 <= t.size) {
        // One load gives this position's hashes and those of two positions
        // on, whose buckets are wanted soon: start loading them (two ahead
        // measured a little faster than one), and the pair table's entry of
        // the next position.
        uint64_t v;
        std::memcpy(&v, here, 8);
        const uint32_t v0 = uint32_t(v), v2 = uint32_t(v >> 16);
        h3 = mf_hash_value(v0 & 0xFFFFFF, head3_bits);
        h = mf_hash_value(v0, t.hash_bits);
        __builtin_prefetch(&t.head[mf_hash_value(v2, t.hash_bits)], 1);
        __builtin_prefetch(&t.head3[mf_hash_value(v2 & 0xFFFFFF, head3_bits)], 1);
        __builtin_prefetch(&t.pair[uint32_t(v >> 8) & 0xFFFF], 1);
    } else {
        h3 = mf_hash3(here, head3_bits);
        h = mf_hash4(here, t.hash_bits);
    }

    // The newest position with the same three first bytes: a match of
    // length 3, which the four-byte trees cannot see.
    const int32_t cand3 = t.head3[h3];
    t.head3[h3] = origin + pos;
    // A node's length must pass this to be reported: the longest so far,
    // or past any length once the limit is reached.
    int report_above = 3;
    if (report && limit >= 3 && cand3 > cutoff) {
        const int32_t p3 = cand3 - origin;
        if (std::memcmp(buf + p3, here, 3) == 0) {
            const int l3 = match_length(buf, pos, p3, limit);
            out[count++] = Match{uint16_t(l3), uint16_t(pos - p3)};
            report_above = l3;
        }
    }
    if (!report || report_above >= limit) report_above = max_walk_length;

    int32_t node = t.head[h]; // stored values from here on
    t.head[h] = origin + pos;
    int32_t* pending_lower = &t.child[2 * (pos & ring_mask)];
    int32_t* pending_upper = pending_lower + 1;
    if (node <= cutoff) {
        *pending_lower = empty_entry;
        *pending_upper = empty_entry;
        return count;
    }
    int lower_len = 0, upper_len = 0, len = 0;
    int depth = t.depth;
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
        int32_t* const links = &t.child[2 * (node_pos & ring_mask)];
        if (len > report_above) {
            const int real = std::min(len, limit);
            report_above = real >= limit ? max_walk_length : real;
            const Match m{uint16_t(real), uint16_t(pos - node_pos)};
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
            *pending_lower = empty_entry;
            *pending_upper = empty_entry;
            return count;
        }
    }
}

// Inserts [pos, end) into the chains, every position having four readable
// bytes: the hashes of mf_chain_hash and mf_pair_slot with the finder's
// settings held in registers, as this runs for most bytes inside matches.
template <int hash_len>
int32_t insert_run(MatchFinder* mf, int32_t pos, int32_t end) {
    const uint8_t* buf = mf->buf;
    int32_t* head = mf->head.data();
    int32_t* prev = mf->prev.data();
    int32_t* pair = mf->pair_head.data();
    const int hash_bits = mf->hash_bits;
    const int32_t origin = mf->origin;
    for (; pos < end; ++pos) {
        uint32_t h = hash_len == 4 ? mf_hash4(buf + pos, hash_bits) : mf_hash3(buf + pos, hash_bits);
        int32_t stored = origin + pos;
        prev[pos & ring_mask] = head[h];
        head[h] = stored;
        pair[mf_pair_slot(buf + pos)] = stored;
    }
    return pos;
}

} // namespace

void mf_insert_to(MatchFinder* mf, int32_t end) {
    end = std::min(end, mf->size);
    int32_t pos = mf->next;
    if (mf->tree) {
        Tree t = tree_of(mf);
        t.depth = mf->tree_insert_depth;
        for (; pos < end; ++pos) tree_step<false>(t, pos, 0, nullptr, 0);
    } else {
        // A run of insertions, as inside a match: each position's buckets
        // are loaded by the loop itself soon enough, so no prefetching.
        const int32_t run_end = std::min(end, mf->size - 3);
        if (pos < run_end)
            pos = mf->hash_len == 4 ? insert_run<4>(mf, pos, run_end) : insert_run<3>(mf, pos, run_end);
        // The last bytes of the buffer, with what of the hashes they have.
        for (; pos < end; ++pos) {
            if (pos + mf->hash_len <= mf->size) {
                uint32_t h = mf_chain_hash(mf, mf->buf + pos);
                mf->prev[pos & ring_mask] = mf->head[h];
                mf->head[h] = mf_stored(mf, pos);
            }
            mf_note_pair(mf, pos);
        }
    }
    if (end > mf->next) mf->next = end;
}

int mf_all(MatchFinder* mf, int32_t pos, int limit, int depth, int nice, Match* out, int max_out) {
    if (!mf->tree) return mf_chain_search(mf, pos, limit, depth, nice, out, max_out);
    int count = tree_step<true>(tree_of(mf), pos, limit, out, max_out);
    mf->next = pos + 1;
    return count;
}

void mf_tree_collect(MatchFinder* mf, int32_t end, int32_t limit_end, int max_len, int skip_len,
                     int skip_depth, int32_t* skip_to, std::vector<Match>* matches,
                     uint32_t* first, uint32_t* pair_dist) {
    const Tree t = tree_of(mf);
    Tree inside = t; // insertions inside a long match
    inside.depth = skip_depth;
    const int32_t start = mf->next;
    // A search reports at most one match a node and one of three bytes:
    // with room for that many at every position, no search checks for room.
    const int per_position = t.depth + 1;
    const size_t room = size_t(end - start) * size_t(per_position);
    if (matches->size() < room) matches->resize(room);
    Match* const all = matches->data();
    uint32_t used = 0;
    int32_t skip = *skip_to;
    for (int32_t pos = start; pos < end; ++pos) {
        const int32_t i = pos - start;
        first[i] = used;
        // The pair table's entry before this position replaces it. An
        // entry at or above the origin was made from this buffer at the
        // same two bytes, so it needs no compare.
        uint32_t pd = 0;
        if (pos + 1 < t.size) {
            const int32_t cand = t.pair[mf_pair_slot(t.buf + pos)] - t.origin;
            if (cand >= 0 && pos - cand <= reach) pd = uint32_t(pos - cand);
        }
        pair_dist[i] = pd;
        const int limit = std::min(max_len, int(limit_end - pos));
        if (pos < skip) {
            tree_step<false>(inside, pos, 0, nullptr, 0);
            continue;
        }
        if (limit < 3) {
            tree_step<false>(t, pos, 0, nullptr, 0);
            continue;
        }
        Match* const found = all + used;
        const int n = tree_step<true>(t, pos, limit, found, per_position);
        used += uint32_t(n);
        if (n > 0 && found[n - 1].len >= skip_len) skip = pos + found[n - 1].len;
    }
    *skip_to = skip;
    first[end - start] = used;
    if (end > mf->next) mf->next = end;
}

} // namespace zok::pack
