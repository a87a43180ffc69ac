// thread_count.h - the value of -j, as zok a, t and x take it.
#pragma once

#include <string>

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

} // namespace zok_cli
