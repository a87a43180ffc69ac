// bench_crc32.cpp - throughput of crc32_update against the one-byte loop the
// format defines and against zlib's crc32, over 64 MiB held in memory.
//
// It justifies the sliced update in archive/crc32.cpp: all three must give
// the same value, and the sliced loop must be clearly faster than the one-byte
// loop to be worth its seven extra tables. Each figure is the median of
// several runs, so one disturbed run does not decide. Not a test: it only
// reports, and fails only when the values disagree.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <zlib.h>

#include "archive/crc32.h"

namespace {

constexpr size_t buffer_size = size_t(64) << 20;
constexpr int runs = 7;

uint32_t one_byte_loop(uint32_t v, const uint8_t* p, size_t size) {
    for (size_t i = 0; i < size; ++i) v = zok::crc32_table[(v ^ p[i]) & 0xFF] ^ (v >> 8);
    return v;
}

// zlib complements on entry and exit; this gives the same final value as
// ~crc32_update(0xFFFFFFFF, ...). zlib takes at most 4 GiB minus one per call.
uint32_t zlib_crc(const uint8_t* p, size_t size) {
    return uint32_t(crc32(0L, p, uInt(size)));
}

template <typename F> double median_megabytes_per_second(F run) {
    std::vector<double> rates;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        run();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        rates.push_back(double(buffer_size) / 1e6 / took.count());
    }
    std::sort(rates.begin(), rates.end());
    return rates[rates.size() / 2];
}

} // namespace

int main() {
    zok::build_crc32_table();
    std::vector<uint8_t> data(buffer_size);
    uint32_t x = 1;
    for (auto& b : data) b = uint8_t((x = x * 1664525u + 1013904223u) >> 24);

    uint32_t bytewise = 0, sliced = 0, reference = 0;
    double bytewise_rate = median_megabytes_per_second(
        [&] { bytewise = ~one_byte_loop(0xFFFFFFFFu, data.data(), data.size()); });
    double sliced_rate = median_megabytes_per_second(
        [&] { sliced = ~zok::crc32_update(0xFFFFFFFFu, data.data(), data.size()); });
    double zlib_rate =
        median_megabytes_per_second([&] { reference = zlib_crc(data.data(), data.size()); });

    std::printf("one-byte loop  %8.0f MB/s\n", bytewise_rate);
    std::printf("crc32_update   %8.0f MB/s\n", sliced_rate);
    std::printf("zlib crc32     %8.0f MB/s\n", zlib_rate);
    if (bytewise != sliced || sliced != reference) {
        std::printf("MISMATCH: %08x %08x %08x\n", unsigned(bytewise), unsigned(sliced),
                    unsigned(reference));
        return 1;
    }
    return 0;
}
