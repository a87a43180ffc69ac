// parse.h - turns bytes into literals and matches: a greedy, a lazy and a near-optimal parser.
//
// All parsers track the decoder's match history (the four last distances
// and the last length), because matches that reuse it are the cheapest the
// stream has: a parser that only knew plain (length, distance) pairs would
// leave them on the table. The fast parsers weigh choices with a fixed
// estimate of bit costs; the near-optimal one runs a shortest-path search
// over each window with costs taken from the statistics of the previous
// pass, keeping at every position the match history of the best path there.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/match_finder.h"
#include "pack/stream_codes.h"

namespace zok::pack {

enum class ParseMode { greedy, lazy, optimal };

// How the near-optimal parse treats a window of one kind of data (text or
// binary, see parse.cpp).
struct WindowRule {
    // Positions inside a match this long or longer are not searched, since
    // a path through them rarely beats the match itself: they are
    // insertions of at most skip_depth tree nodes, and with parse_inside
    // false the path leaves them out altogether.
    int skip_length;
    int skip_depth;
    bool parse_inside;
    // Tree nodes the insertion of a segment's history visits at most when
    // the history ends in this kind of data: only matches reaching back
    // into it use them.
    int history_depth;
    // The newest distance is tried right behind a match that used it. It
    // only continues that match, which a longer match costs less than
    // nearly always, except past the nice length, where only the full
    // length of a match is priced.
    bool resume_after_match;
};

struct ParseParams {
    ParseMode mode;
    int depth;     // chain entries to look at per search
    int nice;      // a match this long ends the search
    int passes;    // optimal parse: passes per window
    int hash_bits; // size of the match finder's hash table
    int hash_len;  // bytes the match finder hashes (3 or 4)
    int lazy_limit; // lazy parse: a match this long is taken without looking ahead
    int good;       // lazy parse: with a match this long, look ahead with a quarter of depth
    int stored_checks; // fast parsers: 1 tries the newest of the four last distances, more all four
    // Optimal parse: the rules for windows of text and of binary data.
    WindowRule text;
    WindowRule binary;
};

ParseParams parse_params(int level);

// Whether the near-optimal parse takes bytes for text (the rules above).
bool looks_like_text(const uint8_t* p, size_t n);

// The window (the last bytes of n) that looks_like_text is asked about
// before the history of a segment goes into the finder.
constexpr size_t text_probe_bytes = 16384;

// Symbol counts of a run of tokens, one group per alphabet.
struct LzStats {
    uint32_t main[main_symbols];
    uint32_t dist[distance_symbols];
    uint32_t rep[repeat_symbols];
};

void stats_clear(LzStats* s);
void stats_add(LzStats* s, const Token& t);

// Costs in 1/16 bit of each symbol, the extra bits not counted.
struct LzPrices {
    uint32_t main[main_symbols];
    uint32_t dist[distance_symbols];
    uint32_t rep[repeat_symbols];
    bool valid = false;
};

void prices_from_stats(const LzStats& s, LzPrices* p);

// Scratch and carried state of the near-optimal parser.
struct OptimalParser {
    std::vector<Match> matches;      // match cache of the current window
    std::vector<uint32_t> first;     // per position: index of its first match
    std::vector<uint32_t> pair_dist; // per position: nearest two-byte repeat
    struct Node {
        uint32_t cost;
        uint32_t from;
        // The step from `from`; len 0: a literal. A match that ends one
        // byte further than its length follows the literal at `from`.
        Token token;
    };
    std::vector<Node> nodes;
    std::vector<MatchHistory> hists; // per node, once the search has reached it
};

// Parses mf->buf[start, end) into tokens appended to out. The match finder
// must hold every position below start and nothing from start on; matches
// never reach past end. hist is the decoder's match history before start
// and is left as it is after end. prices are those of the window parsed
// before (not valid: none) and are left as the last window's.
void parse_range(MatchFinder* mf, const ParseParams& params, int32_t start, int32_t end,
                 MatchHistory* hist, LzPrices* prices, OptimalParser* opt, std::vector<Token>* out);

} // namespace zok::pack
