// table_header.cpp - code lengths, run planning and the header bits.
//
// Run codes (archive/stream_layout.h): run_previous repeats the length
// before 3 to 6 times, run_zeros and run_long_zeros write 3 to 10 and 11 to
// 138 zeros; 0 to 15 add to the base length (the previous header's, or zero
// in the plain form). Planning is a backward dynamic program over the
// positions: the cheapest coding of positions i.. is the best of one symbol
// at i or a run from i, given the symbol prices.
#include "pack/table_header.h"

#include <algorithm>
#include <cstring>

#include "pack/huffman.h"

namespace zok::pack {

namespace {

struct RunSymbol {
    uint8_t sym;
    uint8_t extra; // run count minus the code's minimum
};

constexpr uint32_t unusable = 1u << 24;

int table_size_of(bool audio, int channels) { return audio ? audio_symbols * channels : lz_table_size; }

// The run code a planned symbol is; nullptr for a length symbol.
const RunCode* run_code_of(int sym) {
    if (sym == run_previous.symbol) return &run_previous;
    if (sym == run_zeros.symbol) return &run_zeros;
    if (sym == run_long_zeros.symbol) return &run_long_zeros;
    return nullptr;
}

// Plans the run coding of lengths[0..size) against base with the given
// prices (bits per length-code symbol, 0 = the symbol has no code). The
// run_long_zeros runs from a position reach any end from 11 to 138 zeros
// on, so the cheapest of them is kept in a sliding-window minimum over the
// positions behind (a queue of candidates whose costs rise towards its
// front), which makes the plan linear in the table size; ties go to the
// shortest run.
int plan_runs(const uint8_t* lengths, const uint8_t* base, int size, const uint8_t* price,
              RunSymbol* out) {
    uint32_t cost[table_lengths_size + 1];
    uint8_t choice_sym[table_lengths_size];
    uint8_t choice_len[table_lengths_size];
    int zeros[table_lengths_size + 1];   // zeros from i on
    int repeats[table_lengths_size + 1]; // positions from i on equal to lengths[i - 1]
    zeros[size] = 0;
    repeats[size] = 0;
    for (int i = size - 1; i >= 0; --i) {
        zeros[i] = lengths[i] == 0 ? zeros[i + 1] + 1 : 0;
        repeats[i] = (i > 0 && lengths[i] == lengths[i - 1]) ? repeats[i + 1] + 1 : 0;
    }
    auto sym_cost = [&](int s) { return price[s] ? uint32_t(price[s]) : unusable; };
    auto run_cost = [&](const RunCode& run) { return sym_cost(run.symbol) + uint32_t(run.extra); };
    const uint32_t previous_cost = run_cost(run_previous), zeros_cost = run_cost(run_zeros),
                   long_zeros_cost = run_cost(run_long_zeros);
    // Candidate ends of a run_long_zeros run from the current position, newest
    // (nearest) at the back: their costs rise from front to back, so the
    // front is the cheapest end still in the window.
    int queue[table_lengths_size + 1];
    int front = 0, back = 0;
    cost[size] = 0;
    for (int i = size - 1; i >= 0; --i) {
        int c = (lengths[i] - base[i]) & 15;
        uint32_t best = sym_cost(c) + cost[i + 1];
        uint8_t bs = uint8_t(c), bl = 1;
        int r = std::min(repeats[i], run_longest(run_previous));
        for (int n = run_previous.base; n <= r; ++n) {
            uint32_t v = previous_cost + cost[i + n];
            if (v < best) best = v, bs = uint8_t(run_previous.symbol), bl = uint8_t(n);
        }
        int z = std::min(zeros[i], run_longest(run_long_zeros));
        for (int n = run_zeros.base; n <= std::min(z, run_longest(run_zeros)); ++n) {
            uint32_t v = zeros_cost + cost[i + n];
            if (v < best) best = v, bs = uint8_t(run_zeros.symbol), bl = uint8_t(n);
        }
        if (z >= run_long_zeros.base) {
            // The window of ends is [i + 11, i + z]: i + 11 comes in, and
            // ends it is at least as cheap as (further, so leaving sooner)
            // go; ends beyond i + z leave.
            const int nearest = i + run_long_zeros.base;
            while (back > front && cost[queue[back - 1]] >= cost[nearest]) --back;
            queue[back++] = nearest;
            while (queue[front] > i + z) ++front;
            uint32_t v = long_zeros_cost + cost[queue[front]];
            if (v < best)
                best = v, bs = uint8_t(run_long_zeros.symbol), bl = uint8_t(queue[front] - i);
        } else {
            front = back = 0;
        }
        cost[i] = best;
        choice_sym[i] = bs;
        choice_len[i] = bl;
    }
    int count = 0;
    for (int i = 0; i < size;) {
        uint8_t s = choice_sym[i];
        uint8_t n = choice_len[i];
        const RunCode* run = run_code_of(s);
        out[count++] = RunSymbol{s, run ? uint8_t(n - run->base) : uint8_t(0)};
        i += n;
    }
    return count;
}

struct HeaderPlan {
    bool delta = false;
    int count = 0;
    RunSymbol runs[table_lengths_size];
    uint8_t code_lengths[length_code_symbols];
    uint32_t bits = 0;
};

void plan_header(const Packer& p, const uint8_t* lengths, int size, bool delta, HeaderPlan* plan) {
    static const uint8_t zero_base[table_lengths_size] = {0};
    const uint8_t* base = delta ? p.prev_lengths : zero_base;
    // The runs are planned once, at a flat price per run symbol, and the
    // run code is built from what that plan uses. Planning again at the
    // code's own prices saves a few bits a header (about 0.03 % of the
    // packed size of many small files) and costs as much as the first plan.
    uint8_t price[length_code_symbols];
    for (int s = 0; s < length_code_symbols; ++s) price[s] = 4;
    plan->delta = delta;
    plan->count = plan_runs(lengths, base, size, price, plan->runs);
    uint32_t freq[length_code_symbols] = {0};
    for (int i = 0; i < plan->count; ++i) ++freq[plan->runs[i].sym];
    huffman_lengths(freq, length_code_symbols, max_code_length, plan->code_lengths);
    uint32_t bits = 2 + 4 * length_code_symbols;
    for (int i = 0; i < plan->count; ++i) {
        uint8_t s = plan->runs[i].sym;
        const RunCode* run = run_code_of(s);
        bits += plan->code_lengths[s] + (run ? uint32_t(run->extra) : 0);
    }
    plan->bits = bits;
}

// The cheaper of the two forms; the delta form only where it is defined.
void best_plan(const Packer& p, const uint8_t* lengths, int size, HeaderPlan* plan,
               HeaderPlan* scratch) {
    plan_header(p, lengths, size, false, plan);
    if (size <= p.prev_size) {
        plan_header(p, lengths, size, true, scratch);
        if (scratch->bits < plan->bits) std::memcpy(plan, scratch, sizeof *plan);
    }
}

} // namespace

void build_lengths(const uint32_t* freq, bool audio, int channels, uint8_t* lengths) {
    uint32_t f[table_lengths_size];
    int size = table_size_of(audio, channels);
    std::memcpy(f, freq, sizeof(uint32_t) * size_t(size));
    if (audio) {
        for (int c = 0; c < channels; ++c) {
            uint32_t* g = f + audio_symbols * c;
            if (g[sym_audio_new_tables] == 0) g[sym_audio_new_tables] = 1;
            if (g[0] == 0) g[0] = 1;
            huffman_lengths(g, audio_symbols, max_code_length, lengths + audio_symbols * c);
        }
    } else {
        if (f[sym_new_tables] == 0) f[sym_new_tables] = 1;
        huffman_lengths(f, main_symbols, max_code_length, lengths);
        huffman_lengths(f + main_symbols, distance_symbols, max_code_length, lengths + main_symbols);
        huffman_lengths(f + main_symbols + distance_symbols, repeat_symbols, max_code_length,
                        lengths + main_symbols + distance_symbols);
    }
}

uint32_t table_header_bits(const Packer& p, bool audio, int channels, const uint8_t* lengths) {
    HeaderPlan plan, scratch;
    best_plan(p, lengths, table_size_of(audio, channels), &plan, &scratch);
    return plan.bits + (audio ? 2 : 0);
}

uint32_t write_table_header(BitWriter* w, Packer* p, bool audio, int channels,
                            const uint8_t* lengths) {
    HeaderPlan plan, scratch;
    int size = table_size_of(audio, channels);
    best_plan(*p, lengths, size, &plan, &scratch);

    if (w) {
        put_bits(w, audio ? 1 : 0, 1);
        put_bits(w, plan.delta ? 1 : 0, 1);
        if (audio) put_bits(w, uint32_t(channels - 1), 2);
        for (int s = 0; s < length_code_symbols; ++s) put_bits(w, plan.code_lengths[s], 4);
        uint16_t codes[length_code_symbols];
        canonical_codes(plan.code_lengths, length_code_symbols, codes);
        for (int i = 0; i < plan.count; ++i) {
            const RunSymbol& r = plan.runs[i];
            put_bits(w, codes[r.sym], plan.code_lengths[r.sym]);
            if (const RunCode* run = run_code_of(r.sym)) put_bits(w, r.extra, run->extra);
        }
    }

    StreamTables& t = p->tables;
    t.audio = audio;
    t.channels = audio ? channels : t.channels;
    t.size = size;
    std::memcpy(t.lengths, lengths, size_t(size));
    if (audio) {
        for (int c = 0; c < channels; ++c)
            canonical_codes(t.lengths + audio_symbols * c, audio_symbols, t.codes + audio_symbols * c);
        if (p->channel >= channels) p->channel = 0;
    } else {
        canonical_codes(t.lengths, main_symbols, t.codes);
        canonical_codes(t.lengths + main_symbols, distance_symbols, t.codes + main_symbols);
        canonical_codes(t.lengths + main_symbols + distance_symbols, repeat_symbols,
                        t.codes + main_symbols + distance_symbols);
    }
    std::memcpy(p->prev_lengths, lengths, size_t(size));
    p->prev_size = size;
    p->started = true;
    return plan.bits + (audio ? 2 : 0);
}

} // namespace zok::pack
