// thread_count.h - the value of -j, as zok a, t and x take it.
#pragma once

#include <string>

#include "tools/zok/report.h"

namespace zok_cli {

// More threads than this gain nothing and only cost memory.
constexpr int most_threads = 256;

// A count of 1 to most_threads in decimal; false for anything else.
inline bool parse_thread_count(const std::string& text, int* count) {
    if (text.empty() || text.size() > 3) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > most_threads) return false;
    *count = value;
    return true;
}

// The option arg = argv[*i], -j with its count joined ("-j4") or in the
// word after it (*i then moves on to that word). Returns exit_ok, or the
// code of the usage error it reported.
inline int take_thread_count(const std::string& arg, int argc, char** argv, int* i, int* count) {
    std::string text = arg.size() > 2 ? arg.substr(2) : "";
    if (arg.size() == 2) {
        if (*i + 1 >= argc) return usage("option -j needs a number of threads");
        text = argv[++*i];
    }
    if (!parse_thread_count(text, count))
        return usage("-j " + text + ": not a number of threads (1 to " + std::to_string(most_threads) +
                     ")");
    return exit_ok;
}

} // namespace zok_cli
