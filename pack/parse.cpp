// parse.cpp - the greedy, lazy and near-optimal parsers.
//
// Each candidate at a position is one of: a literal, the last match again
// (same length and distance), a match at one of the four last distances, a
// two-byte match within 256 bytes, or a long match found by the match
// finder. The fast parsers rate candidates by the bits they save over
// literals, with fixed estimates; the near-optimal parser prices them from
// statistics and relaxes every length of every candidate into a forward
// shortest-path search; it also tries a literal followed by the newest
// stored distance, a pair the search would miss whenever a match reaches
// the position after the literal more cheaply.
//
// The near-optimal parser looks at each window's bytes first. Text repeats
// long phrases, and there the full search pays. Machine code and other
// binary data are mostly short matches, where the search at every position
// costs most and gains least: in a window of binary data a match of 14
// bytes already makes the positions inside it shallow insertions only, the
// shortest path leaves them out, and the newest distance is not tried
// again right behind a match that used it (see WindowRule). What a window
// is depends on its bytes alone, so the output does too.
#include "pack/parse.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zok::pack {

namespace {

constexpr uint32_t infinite_cost = 0xFFFFFFFFu;
constexpr int window_positions = int(text_probe_bytes); // positions per optimal-parse window

// ---- fixed estimates for the fast parsers (in 1/16 bit) -------------------

constexpr int literal_bits16 = 6 * 16 + 8;

inline int extra_of_length_value(uint32_t v) { return length_codes[length_code(v)].extra; }
inline int extra_of_distance(uint32_t dist) { return distance_codes[distance_code(dist - 1)].extra; }

inline int gain_long(uint32_t len, uint32_t dist) {
    int cost = 16 * (7 + 5 + extra_of_length_value(len - uint32_t(min_long_length(dist))) +
                     extra_of_distance(dist));
    return int(len) * literal_bits16 - cost;
}
inline int gain_stored(uint32_t len, uint32_t dist, int k) {
    int cost = 16 * (6 + k / 2 + 3 + extra_of_length_value(len - uint32_t(min_stored_length(dist))));
    return int(len) * literal_bits16 - cost;
}
constexpr int gain_repeat_last_cost = 16 * 5;
inline int gain_short(uint32_t dist) {
    return 2 * literal_bits16 - 16 * (7 + short_codes[short_code(dist - 1)].extra);
}
constexpr int max_gain_short = 2 * literal_bits16 - 16 * 7; // with no extra bits

struct Candidate {
    int gain = 0;
    uint32_t len = 0;
    uint32_t dist = 0;
};

// The best candidate at pos by the fixed estimates, trying the newest
// stored_checks of the stored distances. Inserts pos into the match finder.
// Inlined at both of its calls: it runs at nearly every position, and a
// call costs a good part of a short chain walk.
template <int stored_checks>
__attribute__((always_inline)) inline Candidate best_candidate(MatchFinder* mf,
                                                               const ParseParams& params,
                                                               int32_t pos, int32_t end,
                                                               const MatchHistory& hist,
                                                               int depth) {
    const uint8_t* buf = mf->buf;
    int limit = int(std::min<int32_t>(max_match, end - pos));
    Candidate best;
    // The pair table's entry must be read before the search inserts pos;
    // it is worked out only when a two-byte match could still win.
    const int32_t pair_entry = limit >= 2 ? mf->pair_head[mf_pair_slot(buf + pos)] : -1;
    uint32_t dist = 0;
    int len = limit >= 3 ? mf_longest(mf, pos, limit, depth, params.nice, &dist) : 0;
    if (limit < 3) mf_insert_to(mf, pos + 1);
    if (limit < 2) return best;

    uint16_t here;
    std::memcpy(&here, buf + pos, 2);
    for (int k = 0; k < stored_checks; ++k) {
        uint32_t d = hist.d[k];
        if (d == 0 || int32_t(d) > pos) continue;
        uint16_t there;
        std::memcpy(&there, buf + pos - int32_t(d), 2);
        if (there != here) continue;
        int rlen = match_length(buf, pos, pos - int32_t(d), limit);
        if (k == 0 && hist.last_len >= 2 && rlen >= hist.last_len) {
            int g = int(hist.last_len) * literal_bits16 - gain_repeat_last_cost;
            if (g > best.gain) best = Candidate{g, hist.last_len, d};
        }
        if (rlen >= min_stored_length(d)) {
            int g = gain_stored(uint32_t(rlen), d, k);
            if (g > best.gain) best = Candidate{g, uint32_t(rlen), d};
        }
    }
    if (len >= min_long_length(dist)) {
        int g = gain_long(uint32_t(len), dist);
        if (g > best.gain) best = Candidate{g, uint32_t(len), dist};
    }
    // A match too short for its distance (three bytes from far away) is not
    // coded; the nearest two bytes may still be.
    if (best.gain < max_gain_short) {
        const int32_t cand = mf_position(mf, pair_entry);
        if (cand >= 0 && pos - cand <= int32_t(max_short_distance)) {
            const uint32_t pair = uint32_t(pos - cand);
            int g = gain_short(pair);
            if (g > best.gain) best = Candidate{g, 2, pair};
        }
    }
    return best;
}

// The greedy and the lazy parse, made for each mode and number of stored
// distances tried so the loop carries no test of either.
template <bool lazy, int stored_checks>
void parse_fast(MatchFinder* mf, const ParseParams& params, int32_t start, int32_t end,
                MatchHistory* hist, std::vector<Token>* out) {
    const uint8_t* buf = mf->buf;
    int32_t pos = start;
    bool have_cur = false;
    Candidate cur;
    // Tokens gather in a small array on the stack and go to out a batch at
    // a time: cheaper per token than growing the vector by one.
    constexpr int batch = 1024;
    Token pending[batch];
    int count = 0;
    auto emit = [&](const Token& t) {
        pending[count++] = t;
        if (count == batch) {
            out->insert(out->end(), pending, pending + batch);
            count = 0;
        }
    };
    while (pos < end) {
        if (!have_cur) cur = best_candidate<stored_checks>(mf, params, pos, end, *hist, params.depth);
        have_cur = false;
        if (cur.gain <= 0) {
            emit(Token{buf[pos], 0, 0});
            ++pos;
            continue;
        }
        if (lazy && int(cur.len) < params.lazy_limit && pos + 1 < end) {
            int depth = int(cur.len) >= params.good ? params.depth / 4 + 1 : params.depth;
            Candidate next = best_candidate<stored_checks>(mf, params, pos + 1, end, *hist, depth);
            if (next.gain > cur.gain + 8) {
                emit(Token{buf[pos], 0, 0});
                ++pos;
                cur = next;
                have_cur = true;
                continue;
            }
        }
        emit(make_match(hist, cur.len, cur.dist));
        pos += int32_t(cur.len);
        mf_insert_to(mf, pos);
    }
    out->insert(out->end(), pending, pending + count);
}

// ---- prices ---------------------------------------------------------------

void group_prices(const uint32_t* freq, int n, uint32_t* price) {
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) total += freq[i];
    // Unseen symbols are priced as if seen half a time, so a parse can still
    // pick them when they save enough.
    double t = double(total) + 1.0;
    for (int i = 0; i < n; ++i) {
        double f = freq[i] ? double(freq[i]) : 0.5;
        double bits = std::log2(t / f);
        if (bits < 1.0) bits = 1.0;
        if (bits > 17.0) bits = 17.0;
        price[i] = uint32_t(bits * 16.0 + 0.5);
    }
}

// ---- the near-optimal parser ------------------------------------------------

// Positions whose matches the near-optimal pass collects at a time, just
// before it needs them: their cache stays in the nearest cache while the
// tree and the nodes ahead take the rest.
constexpr int32_t chunk_positions = 512;

// The match cache of positions [from, to) of the window that ends at end:
// every position below from is in the finder, and the run inserts these.
void collect_matches(MatchFinder* mf, int32_t from, int32_t to, int32_t end, const WindowRule& rule,
                     int32_t* skip_to, OptimalParser* opt) {
    const size_t count = size_t(to - from);
    if (opt->first.size() < count + 1) opt->first.resize(count + 1);
    if (opt->pair_dist.size() < count) opt->pair_dist.resize(count);
    mf_insert_to(mf, from);
    mf_tree_collect(mf, to, end, max_match, rule.skip_length, rule.skip_depth, skip_to,
                    &opt->matches, opt->first.data(), opt->pair_dist.data());
}

// Greedy over the cached matches: gives first statistics when no earlier
// window has.
void cached_greedy_stats(const OptimalParser& opt, const uint8_t* buf, int32_t start, int32_t end,
                         MatchHistory hist, LzStats* stats) {
    stats_clear(stats);
    int32_t pos = start;
    while (pos < end) {
        int32_t i = pos - start;
        uint32_t a = opt.first[size_t(i)], b = opt.first[size_t(i) + 1];
        if (b > a) {
            const Match& m = opt.matches[b - 1];
            if (m.len >= min_long_length(m.dist)) {
                stats_add(stats, make_match(&hist, m.len, m.dist));
                pos += m.len;
                continue;
            }
        }
        stats_add(stats, Token{buf[pos], 0, 0});
        ++pos;
    }
}

// A forward shortest-path search over the positions of [start, end): a
// node's cost is the cheapest coding of the bytes before it, and its match
// history is that of the cheapest path, worked out when the search reaches
// the node (from the node the path comes from and the step between), so
// relaxing an edge writes only cost, origin and step. Long matches are
// stored with their main symbol still to be chosen; the walk back fills it.
// With mf, the pass collects the matches itself, a chunk at a time; without,
// opt holds those of the whole window already.
void optimal_pass(MatchFinder* mf, OptimalParser* opt, const LzPrices& pr,
                  const ParseParams& params, const WindowRule& rule, const uint8_t* buf,
                  int32_t start, int32_t end, const MatchHistory& hist0,
                  std::vector<Token>* tokens, MatchHistory* hist_out) {
    int32_t count = end - start;
    std::vector<OptimalParser::Node>& nodes = opt->nodes;
    std::vector<MatchHistory>& hists = opt->hists;
    nodes.resize(size_t(count) + 1);
    hists.resize(size_t(count) + 1);
    for (auto& n : nodes) n.cost = infinite_cost;
    nodes[0].cost = 0;
    hists[0] = hist0;

    // Prices of lengths, code plus extra bits, by the length itself for each
    // bonus a distance can earn, and of distances by their code.
    uint32_t rep_price[3][max_match + 1];
    uint32_t long_price[2][max_match + 1];
    for (int bonus = 0; bonus < 3; ++bonus) {
        for (int L = 0; L <= max_match; ++L) {
            int v = std::max(0, std::min(L - int(stored_length_base) - bonus, 255));
            int c = length_code(uint32_t(v));
            rep_price[bonus][L] = pr.rep[c] + 16u * length_codes[c].extra;
            if (bonus < 2) {
                v = std::max(0, std::min(L - int(long_length_base) - bonus, 255));
                c = length_code(uint32_t(v));
                long_price[bonus][L] = pr.main[sym_long + c] + 16u * length_codes[c].extra;
            }
        }
    }
    uint32_t dist_price[distance_code_count];
    for (int dc = 0; dc < distance_code_count; ++dc)
        dist_price[dc] = pr.dist[dc] + 16u * distance_codes[dc].extra;

    OptimalParser::Node* const n0 = nodes.data();
    MatchHistory* const h0 = hists.data();
    const int nice = params.nice;
    auto relax = [n0](int32_t j, uint32_t cost, int32_t i, uint16_t sym, int len, uint32_t dist) {
        OptimalParser::Node& n = n0[j];
        if (cost >= n.cost) return;
        n.cost = cost;
        n.from = uint32_t(i);
        n.token = Token{sym, uint16_t(len), uint16_t(dist)};
    };

    int32_t skip_to = start;
    int32_t parse_from = 0; // positions below it are inside a long match and left out
    const uint32_t* first = opt->first.data();
    const uint32_t* pair_dist = opt->pair_dist.data();
    const Match* matches = opt->matches.data();
    int32_t chunk_end = mf ? 0 : count;
    int32_t chunk_start = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (i == chunk_end) {
            chunk_start = i;
            chunk_end = std::min(count, i + chunk_positions);
            collect_matches(mf, start + chunk_start, start + chunk_end, end, rule, &skip_to, opt);
            first = opt->first.data();
            pair_dist = opt->pair_dist.data();
            matches = opt->matches.data();
        }
        const OptimalParser::Node& node = n0[i];
        const uint32_t c = node.cost;
        if (c == infinite_cost || i < parse_from) continue;
        if (i > 0) {
            MatchHistory& from = h0[i];
            from = h0[node.from];
            if (node.token.len > 0) history_push(&from, node.token.dist, node.token.len);
        }
        // A copy the compiler can keep in registers: relaxing stores
        // through node pointers, which it could not tell apart from the
        // array's own entries.
        const MatchHistory h = h0[i];
        const int32_t pos = start + i;
        const uint8_t* const here = buf + pos;
        const int limit = int(std::min<int32_t>(max_match, end - pos));
        relax(i + 1, c + pr.main[here[0]], i, here[0], 0, 0);
        if (limit < 2) continue;

        uint16_t here2;
        std::memcpy(&here2, here, 2);
        // Matches at the stored distances, the newest first; each k is
        // its own copy of the code, so the distances stay in registers.
        auto stored = [&](int k) __attribute__((always_inline)) {
            const uint32_t d = h.d[k];
            // Neither 0 (no distance yet) nor reaching before the buffer.
            if (d - 1 >= uint32_t(pos)) return;
            uint16_t there2;
            std::memcpy(&there2, here - d, 2);
            if (there2 != here2) return;
            // A distance met before in the ring gives nothing new.
            for (int q = 0; q < k; ++q)
                if (h.d[q] == d) return;
            const int rlen = match_length(buf, pos, pos - int32_t(d), limit);
            if (k == 0 && h.last_len >= 2 && rlen >= h.last_len)
                relax(i + h.last_len, c + pr.main[sym_repeat_last], i, uint16_t(sym_repeat_last),
                      h.last_len, d);
            const int bonus = stored_bonus(d);
            const int minl = int(stored_length_base) + bonus;
            if (rlen < minl) return;
            const uint32_t base = c + pr.main[sym_stored_distance + k];
            const uint32_t* const price = rep_price[bonus];
            const int from_len = rlen >= nice ? rlen : minl;
            for (int L = from_len; L <= rlen; ++L)
                relax(i + L, base + price[L], i, uint16_t(sym_stored_distance + k), L, d);
        };
        if (rule.resume_after_match || node.token.len == 0) stored(0);
        stored(1);
        stored(2);
        stored(3);
        // The literal here, then the newest distance from the next byte on.
        if (limit >= 3 && h.d[0] - 1u < uint32_t(pos)) {
            const uint32_t d = h.d[0];
            uint16_t next2, there2;
            std::memcpy(&next2, here + 1, 2);
            std::memcpy(&there2, here + 1 - d, 2);
            if (next2 == there2) {
                const int rlen = match_length(buf, pos + 1, pos + 1 - int32_t(d), limit - 1);
                const int bonus = stored_bonus(d);
                if (rlen >= int(stored_length_base) + bonus)
                    relax(i + 1 + rlen,
                          c + pr.main[here[0]] + pr.main[sym_stored_distance] + rep_price[bonus][rlen],
                          i, uint16_t(sym_stored_distance), rlen, d);
            }
        }

        const int32_t ci = i - chunk_start; // in the chunk's cache
        const uint32_t pd = pair_dist[ci];
        if (pd - 1 < max_short_distance) {
            const int sc = short_code(pd - 1);
            relax(i + 2, c + pr.main[sym_short + sc] + 16u * short_codes[sc].extra, i,
                  uint16_t(sym_short + sc), 2, pd);
        }

        int prev_len = 2;
        for (uint32_t m = first[ci], m_end = first[ci + 1]; m < m_end; ++m) {
            const Match mt = matches[m];
            const uint32_t d = mt.dist;
            const int bonus = long_bonus(d);
            const uint32_t base = c + dist_price[distance_code(d - 1)];
            const uint32_t* const price = long_price[bonus];
            const int mlen = std::min<int>(mt.len, limit);
            int from_len = std::max(prev_len + 1, int(long_length_base) + bonus);
            if (mlen >= nice) from_len = std::max(from_len, mlen);
            for (int L = from_len; L <= mlen; ++L)
                relax(i + L, base + price[L], i, uint16_t(sym_long), L, d);
            prev_len = std::max(prev_len, mlen);
        }
        // The finder searched none of the positions inside a match this
        // long; the rule may leave them out of the path too.
        if (!rule.parse_inside && prev_len >= rule.skip_length) parse_from = i + prev_len;
    }

    // Walk back from the end and emit the path.
    size_t first_new = tokens->size();
    int32_t j = count;
    while (j > 0) {
        const OptimalParser::Node& n = nodes[size_t(j)];
        Token t = n.token;
        if (t.sym == sym_long)
            t.sym = uint16_t(sym_long + length_code(uint32_t(t.len - min_long_length(t.dist))));
        tokens->push_back(t);
        const int32_t from = int32_t(n.from);
        if (t.len > 0 && j - from == t.len + 1) tokens->push_back(Token{buf[start + from], 0, 0});
        j = from;
    }
    std::reverse(tokens->begin() + long(first_new), tokens->end());
    MatchHistory end_hist = hists[nodes[size_t(count)].from];
    const Token& last = nodes[size_t(count)].token;
    if (count > 0 && last.len > 0) history_push(&end_hist, last.dist, last.len);
    *hist_out = count > 0 ? end_hist : hist0;
}

void parse_optimal(MatchFinder* mf, const ParseParams& params, int32_t start, int32_t end,
                   MatchHistory* hist, LzPrices* prices, OptimalParser* opt,
                   std::vector<Token>* out) {
    for (int32_t ws = start; ws < end; ws += window_positions) {
        int32_t we = std::min<int32_t>(end, ws + window_positions);
        const WindowRule& rule =
            looks_like_text(mf->buf + ws, size_t(we - ws)) ? params.text : params.binary;
        // Prices from the window's own greedy parse, or more than one pass,
        // need all of its matches first; otherwise the pass collects them.
        const bool collect_first = !prices->valid || params.passes > 1;
        if (collect_first) {
            int32_t skip_to = ws;
            collect_matches(mf, ws, we, we, rule, &skip_to, opt);
        }
        LzStats stats;
        if (!prices->valid) {
            cached_greedy_stats(*opt, mf->buf, ws, we, *hist, &stats);
            prices_from_stats(stats, prices);
        }
        std::vector<Token> tokens;
        MatchHistory end_hist;
        for (int pass = 0; pass < params.passes; ++pass) {
            tokens.clear();
            optimal_pass(collect_first ? nullptr : mf, opt, *prices, params, rule, mf->buf, ws, we,
                         *hist, &tokens, &end_hist);
            stats_clear(&stats);
            for (const Token& t : tokens) stats_add(&stats, t);
            prices_from_stats(stats, prices);
        }
        out->insert(out->end(), tokens.begin(), tokens.end());
        *hist = end_hist;
    }
}

} // namespace

// At least five in eight of the bytes printable ASCII, tab, line feed or
// carriage return. Machine code and tables of numbers stay far below that,
// even where strings are among them.
bool looks_like_text(const uint8_t* p, size_t n) {
    size_t text = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        text += (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r';
    }
    return 8 * text >= 5 * n;
}

ParseParams parse_params(int level) {
    switch (level) {
    // The fast levels try the newest stored distance only: the older ones
    // are taken rarely enough that trying them costs more time than the
    // bytes they save (about 0.3 % of the packed size at the default level,
    // for 5 % of its time). The default level looks ahead only behind
    // matches under 8 bytes: looking behind longer ones saved 0.4 % of the
    // packed size of a text for 3 % of the time.
    case 1: return ParseParams{ParseMode::greedy, 4, 24, 1, 15, 4, 0, 0, 1, {}, {}};
    case 2: return ParseParams{ParseMode::lazy, 12, 48, 1, 16, 4, 16, 8, 1, {}, {}};
    case 3: return ParseParams{ParseMode::lazy, 32, 96, 1, 16, 4, 8, 6, 1, {}, {}};
    case 4: return ParseParams{ParseMode::lazy, 128, 258, 1, 16, 4, 64, 32, 4, {}, {}};
    // The near-optimal level walks at most 12 tree nodes and stops at 48
    // bytes: against 24 and 128 that is about a sixth less time for 0.1 % of
    // the packed size (0.2 % on a text), the trees' deep walks and the
    // lengths priced behind long matches being what machine code pays for.
    //
    // A segment's history goes into the trees with walks of 4 nodes, 2 where
    // it ends in binary data: deeper walks found hardly better matches into
    // it. Text keeps the full search everywhere. In binary data a match of
    // 14 bytes makes the positions inside it insertions of 2 nodes, left out
    // of the path, and the newest distance is not tried again right behind a
    // match: on the corpus's binaries that takes about 30 % off the time for
    // about 1.2 % of the packed size (in text the same rules would cost
    // nearly all of its lead over the strongest deflate).
    default:
        return ParseParams{ParseMode::optimal, 12, 48, 1, 16, 3, 0, 0, 4,
                           WindowRule{48, 12, true, 4, true}, WindowRule{14, 2, false, 2, false}};
    }
}

void stats_clear(LzStats* s) { std::memset(s, 0, sizeof *s); }

void stats_add(LzStats* s, const Token& t) {
    ++s->main[t.sym];
    if (t.sym >= sym_long) {
        ++s->dist[distance_code(uint32_t(t.dist) - 1)];
    } else if (t.sym >= sym_stored_distance && t.sym < sym_short) {
        ++s->rep[length_code(uint32_t(t.len - min_stored_length(t.dist)))];
    }
}

void prices_from_stats(const LzStats& s, LzPrices* p) {
    group_prices(s.main, main_symbols, p->main);
    group_prices(s.dist, distance_symbols, p->dist);
    group_prices(s.rep, repeat_symbols, p->rep);
    p->valid = true;
}

void parse_range(MatchFinder* mf, const ParseParams& params, int32_t start, int32_t end,
                 MatchHistory* hist, LzPrices* prices, OptimalParser* opt, std::vector<Token>* out) {
    const bool lazy = params.mode == ParseMode::lazy;
    if (params.mode == ParseMode::optimal)
        parse_optimal(mf, params, start, end, hist, prices, opt, out);
    else if (params.stored_checks <= 1)
        (lazy ? parse_fast<true, 1> : parse_fast<false, 1>)(mf, params, start, end, hist, out);
    else
        (lazy ? parse_fast<true, 4> : parse_fast<false, 4>)(mf, params, start, end, hist, out);
}

} // namespace zok::pack
