// match_finder.cpp - hash chains and binary trees: resets and runs of insertions.
//
// The chain walk and the tree step themselves live in the header, inline,
// for the parsers that run them at nearly every position.
#include "pack/match_finder.h"

#include <algorithm>

namespace zok::pack {

namespace {

constexpr int32_t ring_mask = mf_ring_mask;
constexpr int32_t empty_entry = mf_empty_entry;
constexpr int head3_bits = mf_head3_bits;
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
        for (; pos < end; ++pos) mf_tree_step<false>(mf, pos, 0, nullptr, 0);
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
    int count = mf_tree_step<true>(mf, pos, limit, out, max_out);
    mf->next = pos + 1;
    return count;
}

} // namespace zok::pack
