// shard.cpp - parts of a collection by a stable hash of relative paths.
#include "converter/shard.h"

namespace zokconv {

uint64_t stable_hash(const std::string& text) {
    // FNV-1a, 64 bits: offset basis 14695981039346656037, prime 2^40 + 2^8 + 0xB3.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // FNV's low bits follow only the low bits of the bytes, and a part is
    // chosen by the remainder: names that differ in one digit would fall
    // into few parts. MurmurHash3's 64-bit finalizer spreads every bit of
    // the hash over all of them.
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 33;
    return hash;
}

bool in_shard(const Shard& shard, const std::string& relative_path) {
    if (shard.count <= 1) return true;
    return stable_hash(relative_path) % shard.count == shard.part - 1;
}

} // namespace zokconv
