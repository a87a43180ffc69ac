// match_finder.cpp - hash-chain insertion and search.
//
// The chain walk rejects most candidates with one byte compare at the
// current best length before comparing whole words, and it stops as soon
// as a candidate lies beyond the reach of a distance: older links in the
// ring have been overwritten by then.
#include "pack/match_finder.h"

#include <algorithm>

namespace zok::pack {

namespace {

// Hash of the first hash_len (3 or 4) bytes at p; p has 4 readable bytes
// whenever hash_len is 4.
inline uint32_t hash_at(const MatchFinder* mf, const uint8_t* p) {
    uint32_t v;
    if (mf->hash_len == 4)
        std::memcpy(&v, p, 4);
    else
        v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    return (v * 2654435761u) >> (32 - mf->hash_bits);
}

inline void insert_one(MatchFinder* mf, int32_t pos) {
    const uint8_t* p = mf->buf + pos;
    if (pos + mf->hash_len <= mf->size) {
        uint32_t h = hash_at(mf, p);
        mf->prev[pos & 0xFFFF] = mf->head[h];
        mf->head[h] = pos;
    }
    if (pos + 1 < mf->size) mf->pair_head[p[0] | (p[1] << 8)] = pos;
}

} // namespace

void mf_reset(MatchFinder* mf, const uint8_t* buf, int32_t size, int hash_bits, int hash_len) {
    mf->buf = buf;
    mf->hash_len = hash_len;
    mf->size = size;
    mf->next = 0;
    mf->hash_bits = hash_bits;
    // A small input gets a small table: clearing it is most of the cost of
    // packing a small file. The links in prev need no clearing: a position
    // sets its link when inserted and chains only reach inserted positions,
    // so links left from an earlier buffer are never followed.
    while (hash_bits > 10 && (int32_t(1) << (hash_bits - 1)) >= size) --hash_bits;
    mf->hash_bits = hash_bits;
    mf->head.assign(size_t(1) << hash_bits, -1);
    if (mf->prev.size() != 65536) mf->prev.assign(65536, -1);
    mf->pair_head.assign(65536, -1);
}

void mf_insert_to(MatchFinder* mf, int32_t end) {
    end = std::min(end, mf->size);
    for (int32_t pos = mf->next; pos < end; ++pos) insert_one(mf, pos);
    if (end > mf->next) mf->next = end;
}

int mf_longest(MatchFinder* mf, int32_t pos, int limit, int depth, int nice, uint32_t* dist) {
    int best = 2;
    *dist = 0;
    if (limit >= mf->hash_len && pos + mf->hash_len <= mf->size) {
        const uint8_t* buf = mf->buf;
        int32_t cand = mf->head[hash_at(mf, buf + pos)];
        if (nice > limit) nice = limit;
        while (cand >= 0 && pos - cand <= 65535 && depth-- > 0) {
            if (buf[cand + best] == buf[pos + best] && buf[cand] == buf[pos]) {
                int len = match_length(buf, pos, cand, limit);
                if (len > best) {
                    best = len;
                    *dist = uint32_t(pos - cand);
                    if (len >= nice) break;
                }
            }
            int32_t older = mf->prev[cand & 0xFFFF];
            if (older >= cand) break;
            cand = older;
        }
    }
    insert_one(mf, pos);
    mf->next = pos + 1;
    return *dist ? best : 0;
}

int mf_all(MatchFinder* mf, int32_t pos, int limit, int depth, int nice, Match* out, int max_out) {
    int count = 0;
    if (limit >= mf->hash_len && pos + mf->hash_len <= mf->size) {
        const uint8_t* buf = mf->buf;
        int best = 2;
        int32_t cand = mf->head[hash_at(mf, buf + pos)];
        if (nice > limit) nice = limit;
        while (cand >= 0 && pos - cand <= 65535 && depth-- > 0) {
            if (buf[cand + best] == buf[pos + best] && buf[cand] == buf[pos]) {
                int len = match_length(buf, pos, cand, limit);
                if (len > best) {
                    best = len;
                    if (count < max_out) out[count++] = Match{uint16_t(len), uint16_t(pos - cand)};
                    else out[count - 1] = Match{uint16_t(len), uint16_t(pos - cand)};
                    if (len >= nice) break;
                }
            }
            int32_t older = mf->prev[cand & 0xFFFF];
            if (older >= cand) break;
            cand = older;
        }
    }
    insert_one(mf, pos);
    mf->next = pos + 1;
    return count;
}

} // namespace zok::pack
