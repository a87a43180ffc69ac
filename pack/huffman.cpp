// huffman.cpp - package-merge code lengths and canonical code assignment.
//
// Most codes are within the limit as an ordinary Huffman code gives them,
// which two queues over the sorted leaves build in linear time. Only when
// that code is too long does package-merge run, over L levels: level 1 is
// the sorted leaves; each higher level merges the leaves with the pairs
// ("packages") of the level below. Taking the 2n - 2 cheapest items of the
// top level and unfolding the packages level by level, a leaf's code length
// is the number of levels in which it is taken. Since the items of each
// level are sorted and leaves enter in weight order, the taken items of a
// level are a prefix and so are the taken leaves: only their count per
// level needs to be kept.
#include "pack/huffman.h"

#include <algorithm>
#include <cstring>

#include "pack/stream_codes.h"

namespace zok::pack {

namespace {

struct Leaf {
    uint32_t weight;
    uint16_t symbol;
};

// The lengths of an ordinary Huffman code over the sorted leaves, built with
// two queues (leaves, and the merged nodes in the order they are made) in
// linear time. False, writing nothing, when a code would be longer than
// limit; package-merge then finds the best code within it.
bool plain_huffman(const Leaf* leaves, int used, int limit, uint8_t* lengths) {
    uint64_t weight[table_lengths_size];
    int parent[2 * table_lengths_size]; // leaves 0..used-1, then the merged nodes
    int next_leaf = 0, next_node = 0, nodes = 0;
    auto take = [&]() {
        if (next_leaf < used &&
            (next_node == nodes || uint64_t(leaves[next_leaf].weight) <= weight[next_node]))
            return next_leaf++;
        return used + next_node++;
    };
    auto weight_of = [&](int item) {
        return item < used ? uint64_t(leaves[item].weight) : weight[item - used];
    };
    for (int k = 0; k < used - 1; ++k) {
        int a = take();
        int b = take();
        weight[nodes] = weight_of(a) + weight_of(b);
        parent[a] = parent[b] = used + nodes;
        ++nodes;
    }
    // Depths from the root (the last node made) down.
    uint8_t depth[table_lengths_size];
    depth[nodes - 1] = 0;
    for (int k = nodes - 2; k >= 0; --k) {
        depth[k] = uint8_t(depth[parent[used + k] - used] + 1);
        if (depth[k] >= limit) return false; // its leaves would be longer
    }
    for (int i = 0; i < used; ++i) lengths[leaves[i].symbol] = uint8_t(depth[parent[i] - used] + 1);
    return true;
}

} // namespace

void huffman_lengths(const uint32_t* freq, int n, int limit, uint8_t* lengths) {
    // Leaves sorted by weight, then symbol: as one number each, which sorts
    // faster than pairs.
    uint64_t keys[table_lengths_size];
    int used = 0;
    for (int i = 0; i < n; ++i) {
        lengths[i] = 0;
        if (freq[i] != 0) keys[used++] = (uint64_t(freq[i]) << 16) | uint64_t(i);
    }
    if (used == 0) return;
    if (used == 1) {
        lengths[keys[0] & 0xFFFF] = 1;
        return;
    }
    std::sort(keys, keys + used);
    Leaf leaves[table_lengths_size];
    for (int i = 0; i < used; ++i) leaves[i] = Leaf{uint32_t(keys[i] >> 16), uint16_t(keys[i] & 0xFFFF)};
    if (plain_huffman(leaves, used, limit, lengths)) return;

    // Item weights of the current level, and per level whether each item is
    // a leaf. Two buffers alternate; the leaf flags of all levels are kept.
    uint64_t weight_a[2 * table_lengths_size], weight_b[2 * table_lengths_size];
    uint8_t is_leaf[max_code_length + 1][2 * table_lengths_size];
    int level_size[max_code_length + 1];

    uint64_t* cur = weight_a;
    uint64_t* next = weight_b;
    for (int i = 0; i < used; ++i) {
        cur[i] = leaves[i].weight;
        is_leaf[1][i] = 1;
    }
    level_size[1] = used;
    for (int level = 2; level <= limit; ++level) {
        int packages = level_size[level - 1] / 2;
        int li = 0, pi = 0, out = 0;
        while (li < used || pi < packages) {
            uint64_t pw = pi < packages ? cur[2 * pi] + cur[2 * pi + 1] : UINT64_MAX;
            if (li < used && leaves[li].weight <= pw) {
                next[out] = leaves[li++].weight;
                is_leaf[level][out++] = 1;
            } else {
                next[out] = pw;
                is_leaf[level][out++] = 0;
                ++pi;
            }
        }
        level_size[level] = out;
        std::swap(cur, next);
    }

    int take = 2 * used - 2;
    for (int level = limit; level >= 1 && take > 0; --level) {
        int leaf_count = 0;
        for (int i = 0; i < take; ++i) leaf_count += is_leaf[level][i];
        for (int i = 0; i < leaf_count; ++i) ++lengths[leaves[i].symbol];
        take = 2 * (take - leaf_count);
    }
}

void canonical_codes(const uint8_t* lengths, int n, uint16_t* codes) {
    int count[max_code_length + 1] = {0};
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    uint32_t next[max_code_length + 2];
    uint32_t code = 0;
    for (int len = 1; len <= max_code_length; ++len) {
        code = (code + uint32_t(count[len - 1])) << 1;
        next[len] = code;
    }
    for (int i = 0; i < n; ++i)
        codes[i] = lengths[i] ? uint16_t(next[lengths[i]]++) : 0;
}

} // namespace zok::pack
