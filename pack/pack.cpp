// pack.cpp - drives packing of one item: chunks, blocks, mode choice and the symbol stream.
//
// An item is packed in chunks of up to 512 KiB, each laid behind the last
// 64 KiB of the stream so matches reach back into earlier data (and into
// earlier items of a solid group). A chunk is parsed into tokens, the tokens
// are cut into blocks where their statistics change enough to pay for a new
// table header, and each block goes out with its tables. A block whose
// symbols the tables in effect already code well keeps them and sends no
// header at all, which matters for the many small items of a solid group.
//
// With audio mode on, the chunk is judged in segments: each segment is
// parsed as LZ and run through the audio predictor with one to four
// channels, and the cheapest estimate decides how it is coded.
#include "pack/pack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pack/bit_writer.h"
#include "pack/table_header.h"

namespace zok::pack {

namespace {

constexpr size_t window_bytes = segment_history_bytes;
constexpr size_t split_segment_tokens = 2048;
constexpr int32_t audio_segment_bytes = 16384;
// Rough price of a table header in bits, for the split and mode decisions;
// the true price is known only when a header is planned.
constexpr double lz_header_estimate = 1000.0;
constexpr double audio_header_estimate_per_channel = 350.0;

struct Block {
    bool audio;
    int channels;
    size_t first; // index of its first token
    size_t count;
};

int table_size_of(bool audio, int channels) { return audio ? audio_symbols * channels : lz_table_size; }

// Symbol counts of tokens in the layout of a table header.
void count_tokens(const Token* t, size_t n, bool audio, uint32_t* freq) {
    // An LZ table's counts are read only as far as its size.
    std::memset(freq, 0, sizeof(uint32_t) * size_t(audio ? table_lengths_size : lz_table_size));
    if (audio) {
        for (size_t i = 0; i < n; ++i) ++freq[audio_symbols * t[i].len + t[i].sym];
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const Token& k = t[i];
        ++freq[k.sym];
        if (k.sym >= sym_long)
            ++freq[main_symbols + distance_code(uint32_t(k.dist) - 1)];
        else if (k.sym >= sym_stored_distance && k.sym < sym_short)
            ++freq[main_symbols + distance_symbols +
                   length_code(uint32_t(k.len - min_stored_length(k.dist)))];
    }
}

// Extra bits of LZ tokens (the same whatever the tables).
uint64_t extra_bits(const Token* t, size_t n) {
    uint64_t bits = 0;
    for (size_t i = 0; i < n; ++i) {
        const Token& k = t[i];
        if (k.sym >= sym_long) {
            bits += length_codes[k.sym - sym_long].extra +
                    distance_codes[distance_code(uint32_t(k.dist) - 1)].extra;
        } else if (k.sym >= sym_short) {
            bits += short_codes[k.sym - sym_short].extra;
        } else if (k.sym >= sym_stored_distance) {
            bits += length_codes[length_code(uint32_t(k.len - min_stored_length(k.dist)))].extra;
        }
    }
    return bits;
}

// f * log2(f) for the counts of a segment of tokens and below, worked out
// once: the block split weighs every segment by them.
struct CountLogs {
    static constexpr uint32_t size = split_segment_tokens + 1;
    double value[size];
    CountLogs() {
        value[0] = 0;
        for (uint32_t f = 1; f < size; ++f) value[f] = f * std::log2(double(f));
    }
};
const CountLogs count_logs;

double group_entropy(const uint32_t* f, int n) {
    double total = 0, sum = 0;
    for (int i = 0; i < n; ++i) {
        if (f[i] == 0) continue;
        total += f[i];
        sum += f[i] < CountLogs::size ? count_logs.value[f[i]] : f[i] * std::log2(double(f[i]));
    }
    return total > 0 ? total * std::log2(total) - sum : 0.0;
}

// Estimated bits of the symbols counted in freq under their own tables.
double entropy_bits(const uint32_t* freq, bool audio, int channels) {
    if (audio) {
        double bits = 0;
        for (int c = 0; c < channels; ++c) bits += group_entropy(freq + audio_symbols * c, audio_symbols);
        return bits;
    }
    return group_entropy(freq, main_symbols) + group_entropy(freq + main_symbols, distance_symbols) +
           group_entropy(freq + main_symbols + distance_symbols, repeat_symbols);
}

double header_estimate(bool audio, int channels) {
    return audio ? audio_header_estimate_per_channel * channels : lz_header_estimate;
}

// Cuts tokens[first, first + count) into blocks: segments of a fixed number
// of tokens join the block before them unless coding them apart, header
// included, is estimated to be cheaper.
void split_blocks(const std::vector<Token>& tokens, size_t first, size_t count, bool audio,
                  int channels, std::vector<Block>* blocks) {
    if (count == 0) return;
    if (count <= split_segment_tokens) {
        // One segment: nothing to weigh.
        blocks->push_back(Block{audio, channels, first, count});
        return;
    }
    int size = table_size_of(audio, channels);
    uint32_t block_freq[table_lengths_size], seg_freq[table_lengths_size],
        merged[table_lengths_size];
    size_t block_first = first;
    size_t end = first + count;
    size_t seg = std::min(count, split_segment_tokens);
    count_tokens(tokens.data() + first, seg, audio, block_freq);
    double block_bits = entropy_bits(block_freq, audio, channels);
    for (size_t s = first + seg; s < end; s += split_segment_tokens) {
        size_t n = std::min(split_segment_tokens, end - s);
        count_tokens(tokens.data() + s, n, audio, seg_freq);
        for (int i = 0; i < size; ++i) merged[i] = block_freq[i] + seg_freq[i];
        double seg_bits = entropy_bits(seg_freq, audio, channels);
        double merged_bits = entropy_bits(merged, audio, channels);
        if (merged_bits <= block_bits + seg_bits + header_estimate(audio, channels)) {
            std::memcpy(block_freq, merged, sizeof(uint32_t) * size_t(size));
            block_bits = merged_bits;
        } else {
            blocks->push_back(Block{audio, channels, block_first, s - block_first});
            block_first = s;
            std::memcpy(block_freq, seg_freq, sizeof(uint32_t) * size_t(size));
            block_bits = seg_bits;
        }
    }
    blocks->push_back(Block{audio, channels, block_first, end - block_first});
}

inline void put_symbol(BitWriter* w, const StreamTables& t, int index) {
    put_bits(w, t.codes[index], t.lengths[index]);
}

// Sends the new-tables symbol in the tables in effect.
void put_new_tables_symbol(BitWriter* w, const Packer& p) {
    if (p.tables.audio)
        put_symbol(w, p.tables, audio_symbols * p.channel + sym_audio_new_tables);
    else
        put_symbol(w, p.tables, sym_new_tables);
}

uint32_t new_tables_symbol_bits(const Packer& p) {
    return p.tables.audio ? p.tables.lengths[audio_symbols * p.channel + sym_audio_new_tables]
                          : p.tables.lengths[sym_new_tables];
}

void put_tokens(BitWriter* w, Packer* p, const Token* tokens, size_t n, bool audio) {
    const StreamTables& t = p->tables;
    BitBatch b;
    batch_begin(&b, *w);
    auto symbol = [&](int index) { batch_put(&b, t.codes[index], t.lengths[index]); };
    // A token is at most four fields of up to 16 bits each.
    constexpr int token_bits = 64;
    if (audio) {
        for (size_t i = 0; i < n; ++i) {
            batch_room(&b, w, token_bits);
            symbol(audio_symbols * tokens[i].len + tokens[i].sym);
            p->channel = tokens[i].len + 1 == t.channels ? 0 : tokens[i].len + 1;
        }
        batch_end(&b, w);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const Token& k = tokens[i];
        batch_room(&b, w, token_bits);
        symbol(k.sym);
        if (k.sym <= sym_repeat_last) continue;
        if (k.sym < sym_short) {
            uint32_t v = uint32_t(k.len - min_stored_length(k.dist));
            int c = length_code(v);
            symbol(main_symbols + distance_symbols + c);
            batch_put(&b, v - length_codes[c].base, length_codes[c].extra);
        } else if (k.sym < sym_new_tables) {
            const CodeEntry& e = short_codes[k.sym - sym_short];
            batch_put(&b, uint32_t(k.dist) - 1 - e.base, e.extra);
        } else {
            const CodeEntry& le = length_codes[k.sym - sym_long];
            batch_put(&b, uint32_t(k.len - min_long_length(k.dist)) - le.base, le.extra);
            uint32_t dv = uint32_t(k.dist) - 1;
            int dc = distance_code(dv);
            symbol(main_symbols + dc);
            batch_put(&b, dv - distance_codes[dc].base, distance_codes[dc].extra);
        }
    }
    batch_end(&b, w);
}

// Whether the tables in effect code every symbol counted in freq, and what
// that would cost.
bool cost_with_current(const Packer& p, const uint32_t* freq, bool audio, int channels,
                       uint64_t* bits) {
    if (!p.started || p.tables.audio != audio || (audio && p.tables.channels != channels))
        return false;
    int size = table_size_of(audio, channels);
    uint64_t sum = 0;
    for (int i = 0; i < size; ++i) {
        if (freq[i] == 0) continue;
        if (p.tables.lengths[i] == 0) return false;
        sum += uint64_t(freq[i]) * p.tables.lengths[i];
    }
    *bits = sum;
    return true;
}

void emit_block(BitWriter* w, Packer* p, const std::vector<Token>& tokens, const Block& b) {
    uint32_t freq[table_lengths_size];
    count_tokens(tokens.data() + b.first, b.count, b.audio, freq);
    uint8_t lengths[table_lengths_size];
    build_lengths(freq, b.audio, b.channels, lengths);
    uint64_t old_bits = 0;
    bool reuse = cost_with_current(*p, freq, b.audio, b.channels, &old_bits);
    if (reuse) {
        int size = table_size_of(b.audio, b.channels);
        uint64_t new_bits = 0;
        for (int i = 0; i < size; ++i) new_bits += uint64_t(freq[i]) * lengths[i];
        new_bits += table_header_bits(*p, b.audio, b.channels, lengths) + new_tables_symbol_bits(*p);
        reuse = old_bits <= new_bits;
    }
    if (!reuse) {
        if (p->started) put_new_tables_symbol(w, *p);
        write_table_header(w, p, b.audio, b.channels, lengths);
    }
    put_tokens(w, p, tokens.data() + b.first, b.count, b.audio);
}

// Codes buf[start, end) through the predictor with the given channel count,
// from the packer's predictor state; counts the differences into freq and,
// when out is given, appends them as tokens and keeps the new state.
void run_audio(Packer* p, const uint8_t* buf, int32_t start, int32_t end, int channels,
               uint32_t* freq, std::vector<Token>* out) {
    AudioPredictor scratch;
    AudioPredictor* a = out ? &p->audio : &scratch;
    if (!out) scratch = p->audio;
    int ch = p->channel >= channels ? 0 : p->channel;
    std::memset(freq, 0, sizeof(uint32_t) * table_lengths_size);
    for (int32_t i = start; i < end; ++i) {
        uint8_t s = audio_encode_byte(a, ch, buf[i]);
        ++freq[audio_symbols * ch + s];
        if (out) out->push_back(Token{s, uint16_t(ch), 0});
        ch = ch + 1 == channels ? 0 : ch + 1;
    }
}

// Plans a chunk with audio mode allowed: each segment takes the cheapest of
// LZ and audio with one to four channels. Appends tokens and blocks.
void plan_with_audio(Packer* p, const ParseParams& params, int32_t start, int32_t end,
                     std::vector<Block>* blocks) {
    const uint8_t* buf = p->finder.buf;
    std::vector<Token>& tokens = p->tokens;
    bool run_audio_mode = p->started && p->tables.audio;
    int run_channels = p->started ? p->tables.channels : 1;
    bool have_run = false;
    size_t run_first = tokens.size();
    int saved_channel = p->channel;
    uint32_t freq[table_lengths_size];
    for (int32_t pos = start; pos < end; pos += audio_segment_bytes) {
        int32_t se = std::min(end, pos + audio_segment_bytes);
        size_t t0 = tokens.size();
        MatchHistory h = p->history;
        parse_range(&p->finder, params, pos, se, &h, &p->prices, &p->optimal, &tokens);
        count_tokens(tokens.data() + t0, tokens.size() - t0, false, freq);
        double best = entropy_bits(freq, false, 1) + double(extra_bits(tokens.data() + t0, tokens.size() - t0));
        if (!(have_run || p->started) || run_audio_mode) best += header_estimate(false, 1);
        int best_channels = 0;
        for (int c = 1; c <= max_audio_channels; ++c) {
            run_audio(p, buf, pos, se, c, freq, nullptr);
            double bits = entropy_bits(freq, true, c);
            if (!(have_run || p->started) || !run_audio_mode || run_channels != c)
                bits += header_estimate(true, c);
            if (bits < best) best = bits, best_channels = c;
        }
        bool audio = best_channels > 0;
        int channels = audio ? best_channels : 1;
        if (have_run && (audio != run_audio_mode || (audio && channels != run_channels))) {
            split_blocks(tokens, run_first, t0 - run_first, run_audio_mode, run_channels, blocks);
            run_first = t0;
        }
        if (audio) {
            tokens.resize(t0);
            run_audio(p, buf, pos, se, channels, freq, &tokens);
            // The decoder's channel moves on as these bytes are produced.
            int ch = p->channel >= channels ? 0 : p->channel;
            p->channel = int((ch + (se - pos)) % channels);
        } else {
            p->history = h;
        }
        have_run = true;
        run_audio_mode = audio;
        run_channels = channels;
    }
    if (have_run)
        split_blocks(tokens, run_first, tokens.size() - run_first, run_audio_mode, run_channels, blocks);
    // Emitting the blocks moves the channel again from where it stood.
    p->channel = saved_channel;
}

void full_reset(Packer* p) { static_cast<StreamState&>(*p) = StreamState(); }

// The symbol that ends a stream when bytes may follow it: anything the
// decoder drops, i.e. not the new-tables symbol.
void put_guard_symbol(BitWriter* w, const Packer& p) {
    const StreamTables& t = p.tables;
    if (t.audio) {
        put_symbol(w, t, audio_symbols * p.channel + 0);
        return;
    }
    for (int s = 0; s < main_symbols; ++s) {
        if (s != sym_new_tables && t.lengths[s] != 0) {
            put_symbol(w, t, s);
            return;
        }
    }
}

// Where the stream of part k begins in the segment's data, and where its
// last part in the segment ends: the match finder's extent.
void stream_extent(const SegmentInput& in, size_t k, size_t part_at, size_t* first,
                   size_t* end) {
    if (!in.parts[k].new_stream) *first = 0; // the history and every part before
    else *first = part_at;
    *end = part_at;
    for (size_t i = k; i < in.part_count; ++i) {
        if (i > k && in.parts[i].new_stream) break;
        *end += in.parts[i].size;
    }
}

} // namespace

void begin_independent_segment(Packer* p) {
    // The decoder keeps lengths from headers this segment has not seen; a
    // full reset's state builds on none of them.
    full_reset(p);
}

void join_symbol(const StreamState& state, uint32_t* code, int* length) {
    int index = state.tables.audio ? audio_symbols * state.channel + sym_audio_new_tables
                                   : sym_new_tables;
    *code = state.tables.codes[index];
    *length = state.tables.lengths[index];
}

void pack_segment(Packer* p, const SegmentInput& in, const PackOptions& options,
                  SegmentOutput* out) {
    out->bytes.clear();
    out->parts.clear();
    int level = std::min(std::max(options.level, pack_level_min), pack_level_max);
    ParseParams params = parse_params(level);
    BitWriter w;
    w.out = &out->bytes;
    std::vector<Block> blocks;

    size_t at = in.history; // offset of the current part in in.data
    size_t finder_first = 0;
    // At most one token per byte: no part's tokens are moved as they grow.
    size_t largest_part = 0;
    for (size_t k = 0; k < in.part_count; ++k)
        largest_part = std::max(largest_part, size_t(in.parts[k].size));
    p->tokens.reserve(largest_part);
    for (size_t k = 0; k < in.part_count; ++k) {
        const SegmentPart& part = in.parts[k];
        if (k == 0 || part.new_stream) {
            // A new stream cannot match into what lies before it.
            if (part.new_stream) full_reset(p);
            size_t finder_end = 0;
            stream_extent(in, k, at, &finder_first, &finder_end);
            mf_reset(&p->finder, in.data + finder_first, int32_t(finder_end - finder_first),
                     params.hash_bits, params.hash_len, params.mode == ParseMode::optimal,
                     params.depth, params.nice);
            if (params.mode == ParseMode::optimal) {
                const size_t probe = std::min(text_probe_bytes, at - finder_first);
                p->finder.tree_insert_depth =
                    looks_like_text(in.data + at - probe, probe) ? params.text.history_depth
                                                                 : params.binary.history_depth;
            }
        }
        const int32_t start = int32_t(at - finder_first);
        const int32_t end = start + int32_t(part.size);
        mf_insert_to(&p->finder, start);

        PartBits bits;
        bits.begin = bits_written(w);
        if (!p->started && part.size == 0) {
            // An empty first item still needs the header the decoder reads:
            // a table coding one literal and the new-tables symbol.
            uint32_t freq[table_lengths_size] = {0};
            freq[0] = 1;
            uint8_t lengths[table_lengths_size];
            build_lengths(freq, false, 1, lengths);
            write_table_header(&w, p, false, 1, lengths);
        }
        p->tokens.clear();
        blocks.clear();
        if (part.size > 0) {
            if (options.audio) {
                plan_with_audio(p, params, start, end, &blocks);
            } else {
                parse_range(&p->finder, params, start, end, &p->history, &p->prices, &p->optimal,
                            &p->tokens);
                split_blocks(p->tokens, 0, p->tokens.size(), false, 1, &blocks);
            }
        }
        for (const Block& b : blocks) emit_block(&w, p, p->tokens, b);
        if (part.ends_item && options.guard_tail) put_guard_symbol(&w, *p);
        bits.end = bits_written(w);
        out->parts.push_back(bits);
        // The next item's data begins on a byte of its own; the bits of a
        // part that goes on in the next segment are padded here too, and
        // the joiner takes only the counted ones.
        if (part.ends_item || k + 1 == in.part_count) flush_bits(&w);
        at += part.size;
    }
}

bool pack_item(Packer* p, const uint8_t* data, size_t size, bool solid, const PackOptions& options,
               std::vector<uint8_t>* out) {
    if (!solid) p->window.clear();
    else if (!p->started) return false;
    BitWriter w;
    w.out = out;
    SegmentOutput piece;
    size_t off = 0;
    do {
        size_t n = std::min(segment_bytes, size - off);
        SegmentPart part;
        part.size = uint32_t(n);
        part.starts_item = off == 0;
        part.new_stream = off == 0 && !solid;
        part.ends_item = off + n == size;
        p->buffer.assign(p->window.begin(), p->window.end());
        p->buffer.insert(p->buffer.end(), data + off, data + off + n);
        SegmentInput in;
        in.data = p->buffer.data();
        in.history = p->window.size();
        in.parts = &part;
        in.part_count = 1;
        pack_segment(p, in, options, &piece);
        append_bits(&w, piece.bytes.data(), piece.parts[0].end);
        size_t keep = std::min(window_bytes, p->buffer.size());
        p->window.assign(p->buffer.end() - long(keep), p->buffer.end());
        off += n;
    } while (off < size);
    flush_bits(&w);
    return true;
}

} // namespace zok::pack
