// match_finder.cpp - hash chains and binary trees: resets, runs of insertions and the tree search.
//
// The chain walk itself lives in the header, inline, for the fast parsers.
//
// The tree search keeps, on its way down, the two places where the new
// position's subtrees hang: nodes whose bytes compare below the new
// position's go to its left subtree, those above to its right, so when the
// walk ends the new position is the root of a tree in the same order, and
// the old root with everything behind it is below it. Comparisons skip the
// bytes that both the best node on the lower side and the best on the upper
// side share with the new position, since every node between them shares
// them too. A match at least as long as nice (or the limit) ends the walk
// and hands the found node's subtrees to the new position.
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

// The oldest position a search at pos may still use, less one.
inline int32_t cutoff_at(int32_t pos) { return pos > reach ? pos - reach - 1 : -1; }

// One step of the tree search at pos (see the file comment): reports the
// matches of increasing length, up to limit, and makes pos the root of its
// bucket's tree. With out null it only inserts.
//
// The walk itself compares up to the end of the buffer and stops at the
// finder's one nice length, whatever limit the caller has: a tree stays in
// order only while every walk treats the same prefixes as equal. Only the
// reported lengths are cut at limit, and each is measured afresh from the
// first byte, so a length never rests on the order alone.
int tree_step(MatchFinder* mf, int32_t pos, int limit, Match* out, int max_out) {
    const uint8_t* buf = mf->buf;
    int count = 0;
    mf_note_pair(mf, pos);
    if (pos + 4 > mf->size) return 0;
    const int walk_limit = std::min(mf->size - pos, int32_t(max_walk_length));
    const int nice = std::min(mf->tree_nice, walk_limit);
    if (limit > walk_limit) limit = walk_limit;
    const int32_t cutoff = cutoff_at(pos);
    const uint8_t* here = buf + pos;
    // The next position's buckets are wanted next: start loading them.
    if (pos + 5 <= mf->size) {
        __builtin_prefetch(&mf->head[mf_hash4(here + 1, mf->hash_bits)], 1);
        __builtin_prefetch(&mf->head3[mf_hash3(here + 1, head3_bits)], 1);
        __builtin_prefetch(&mf->pair_head[mf_pair_slot(here + 1)], 1);
    }

    // The newest position with the same three first bytes: a match of
    // length 3, which the four-byte trees cannot see.
    uint32_t h3 = mf_hash3(here, head3_bits);
    int32_t cand3 = mf_position(mf, mf->head3[h3]);
    mf->head3[h3] = mf_stored(mf, pos);
    int best = 3;
    if (out && limit >= 3 && cand3 > cutoff && std::memcmp(buf + cand3, here, 3) == 0) {
        best = match_length(buf, pos, cand3, limit);
        out[count++] = Match{uint16_t(best), uint16_t(pos - cand3)};
    }

    uint32_t h = mf_hash4(here, mf->hash_bits);
    int32_t node = mf_position(mf, mf->head[h]);
    mf->head[h] = mf_stored(mf, pos);
    int32_t* pending_lower = &mf->child[2 * (pos & ring_mask)];
    int32_t* pending_upper = pending_lower + 1;
    if (node <= cutoff) {
        *pending_lower = empty_entry;
        *pending_upper = empty_entry;
        return count;
    }
    int lower_len = 0, upper_len = 0, len = 0;
    int depth = mf->tree_depth;
    for (;;) {
        const uint8_t* there = buf + node;
        if (there[len] == here[len]) {
            len = len + 1 + match_length(buf, pos + len + 1, node + len + 1, walk_limit - len - 1);
            if (out && std::min(len, limit) > best) {
                int real = std::min(len, limit);
                if (real > best) {
                    best = real;
                    Match m{uint16_t(real), uint16_t(pos - node)};
                    if (count < max_out) out[count++] = m;
                    else out[count - 1] = m;
                }
            }
            if (len >= nice) {
                // The found node's subtrees become the new root's.
                *pending_lower = mf->child[2 * (node & ring_mask)];
                *pending_upper = mf->child[2 * (node & ring_mask) + 1];
                return count;
            }
        }
        if (there[len] < here[len]) {
            *pending_lower = mf_stored(mf, node);
            pending_lower = &mf->child[2 * (node & ring_mask) + 1];
            node = mf_position(mf, *pending_lower);
            lower_len = len;
            if (upper_len < len) len = upper_len;
        } else {
            *pending_upper = mf_stored(mf, node);
            pending_upper = &mf->child[2 * (node & ring_mask)];
            node = mf_position(mf, *pending_upper);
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
    mf->origin = int32_t(origin);
    mf->end_of_origin = int32_t(origin + size);
    if (fresh) {
        mf->head.assign(size_t(1) << hash_bits, empty_entry);
        mf->pair_head.assign(65536, empty_entry);
        if (tree) {
            mf->child.assign(2 * 65536, empty_entry);
            mf->head3.assign(size_t(1) << head3_bits, empty_entry);
        } else {
            mf->prev.assign(65536, empty_entry);
        }
    }
}

namespace {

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
        for (; pos < end; ++pos) tree_step(mf, pos, 0, nullptr, 0);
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
    int count = tree_step(mf, pos, limit, out, max_out);
    mf->next = pos + 1;
    return count;
}

} // namespace zok::pack
