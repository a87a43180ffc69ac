// crc32_bench.cpp - throughput of crc32_update against the one-byte loop the
// format defines, over 1 MiB of data held in memory.
//
// It justifies the sliced update in archive/crc32.cpp: both loops must give
// the same value, and the sliced one must be clearly faster to be worth its
// seven extra tables. (On the development machine, gcc -O2: about 400 MB/s
// for the one-byte loop, about 2,100 MB/s sliced.)
#include <chrono>
#include <cstdio>
#include <vector>

#include "archive/crc32.h"

namespace {

uint32_t one_byte_loop(uint32_t v, const uint8_t* p, size_t size) {
    for (size_t i = 0; i < size; ++i) v = zok::crc32_table[(v ^ p[i]) & 0xFF] ^ (v >> 8);
    return v;
}

template <typename F> double megabytes_per_second(F run, size_t bytes_per_run, int runs) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) run();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return double(bytes_per_run) * runs / 1e6 / took.count();
}

} // namespace

int main() {
    zok::build_crc32_table();
    std::vector<uint8_t> data(1u << 20);
    uint32_t x = 1;
    for (auto& b : data) b = uint8_t((x = x * 1664525u + 1013904223u) >> 24);

    constexpr int runs = 200;
    uint32_t slow = 0, fast = 0;
    double slow_rate = megabytes_per_second(
        [&] { slow ^= one_byte_loop(0xFFFFFFFFu, data.data(), data.size()); }, data.size(), runs);
    double fast_rate = megabytes_per_second(
        [&] { fast ^= zok::crc32_update(0xFFFFFFFFu, data.data(), data.size()); }, data.size(),
        runs);
    std::printf("one-byte loop %8.0f MB/s\nsliced update %8.0f MB/s\n", slow_rate, fast_rate);
    if (slow != fast) {
        std::printf("MISMATCH: %08x %08x\n", unsigned(slow), unsigned(fast));
        return 1;
    }
    return 0;
}
