// shard.h - one part of a collection, for spreading its conversion over
// machines with an engine made for that (GNU parallel, a Slurm job array).
//
// Every machine is given the same archive arguments and its own part K of
// N. Which part an archive falls in follows from its path relative to the
// argument that found it, through a hash that depends on nothing else (not
// on the machine, the order of a directory, the mount point or the run),
// so the parts are computed apart, with no coordination, and together hold
// every archive exactly once.
#pragma once

#include <cstdint>
#include <string>

namespace zokconv {

struct Shard {
    uint32_t part = 1;  // K, 1 to count
    uint32_t count = 1; // N; 1: the whole collection
};

// The 64-bit FNV-1a hash of the bytes of text, through MurmurHash3's
// finalizer: fixed by those definitions, the same on every machine and in
// every version.
uint64_t stable_hash(const std::string& text);

// Whether the archive at relative_path (relative to its argument's search
// folder) belongs to shard: its hash modulo N is K - 1.
bool in_shard(const Shard& shard, const std::string& relative_path);

} // namespace zokconv
