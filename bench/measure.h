// measure.h - what the benchmark programs share: reading a corpus file into
// memory, a clock, and the median of interleaved rounds.
//
// Every contender is timed once per round and the rounds alternate between
// contenders, so a slow phase of the machine (another process, a change of
// clock speed) hits all of them alike instead of one. The median decides; the
// spread between the fastest and the slowest round is printed beside it so
// a noisy run shows as one.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file.h"

namespace bench {

using Bytes = std::vector<uint8_t>;

struct CorpusFile {
    std::string name; // the last component of the path, for the tables
    Bytes data;
};

// Reads all of path; false (with a message) when it cannot.
inline bool read_corpus_file(const char* path, CorpusFile* out) {
    platform::File f;
    if (platform::file_open_read(path, &f) != platform::IoStatus::ok) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return false;
    }
    out->data.clear();
    uint8_t piece[1 << 16];
    for (;;) {
        size_t got = 0;
        if (platform::file_read(f, piece, sizeof piece, &got) != platform::IoStatus::ok) {
            std::fprintf(stderr, "cannot read %s\n", path);
            platform::file_close(&f);
            return false;
        }
        if (got == 0) break;
        out->data.insert(out->data.end(), piece, piece + got);
    }
    platform::file_close(&f);
    std::string p = path;
    size_t slash = p.find_last_of('/');
    out->name = slash == std::string::npos ? p : p.substr(slash + 1);
    return true;
}

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The times of one contender on one input, one per round.
struct Samples {
    std::vector<double> seconds;

    double median() const {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        size_t n = s.size();
        if (n == 0) return 0;
        return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
    // (slowest - fastest) / median, in percent.
    double spread_percent() const {
        if (seconds.empty()) return 0;
        auto [lo, hi] = std::minmax_element(seconds.begin(), seconds.end());
        double m = median();
        return m > 0 ? (*hi - *lo) / m * 100 : 0;
    }
};

inline double megabytes_per_second(size_t bytes, double seconds) {
    return seconds > 0 ? double(bytes) / 1e6 / seconds : 0;
}

// Reads "[-r ROUNDS] FILE..." into rounds and paths; false on a bad line.
inline bool parse_arguments(int argc, char** argv, int* rounds, std::vector<const char*>* paths) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-r" && i + 1 < argc) {
            *rounds = std::atoi(argv[++i]);
            if (*rounds < 1) return false;
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            paths->push_back(argv[i]);
        }
    }
    return !paths->empty();
}

} // namespace bench
