// unpack.cpp - the decompressor's bit input, table headers and main loop.
//
// What is fixed is what a user or a stored file can see: which bytes are
// produced for any input (corrupt input included), and for a damaged
// stream where the call stops. Those bytes depend on the input schedule
// too: past the end of the packed data a step reads the stale bytes the
// input buffer still holds, and steps that produce nothing may take only as
// many bits as read_packed has delivered. So the input side is kept exactly
// as the format's 16-bit decoder has it: an 8 KiB buffer, the same refill
// thresholds and request sizes, the same table arithmetic. What is free is
// the output side: where in the window bytes are produced, and in which
// pieces write_unpacked gets them. Speed comes from means that cannot change
// a result:
//
// - The canonical state of the bit input is (read position, bit position)
//   over the caller's buffer. The LZ loop and the code lengths of a table
//   header mirror it in a 64-bit bit buffer that is loaded from the same
//   bytes and thrown away whenever the buffer is refilled, so it always sees
//   exactly the bytes a byte-wise reader sees. Refills happen at the same
//   thresholds as in a byte-wise reader.
// - Each decode table has a lookup table in front of its limit search (see
//   for_each_code_run for why both agree on every look-ahead), filled run by
//   run of equal entries. In LZ mode the entries are prepared steps: the kind
//   of symbol, the bits it takes together with its extra field, and the
//   number that turns those bits into the length or distance. A long match
//   then costs two lookups, each followed by one shift and one addition,
//   with no table of bases in between and no branch on the extra bits.
// - The loop keeps the chain from one lookup to the next short: the next
//   main entry is looked up as soon as a step has taken its bits, before
//   the buffer is topped up and before the step's bytes are stored, and one
//   fill serves a whole long match unless its distance code has to be
//   searched. The length bonuses of far distances are computed without
//   branches.
// - Steps run in batches between the per-step tests, which are made once per
//   batch with the same outcome (see lz_loop); a batch is a function of its
//   own, so that the values of the loop around it take no registers from
//   it. A run of literals tops the bit buffer up behind each of them, off
//   the chain of lookups, and so needs no count of the literals one fill can
//   serve.
// - The window is flat (unpack.h): a new stream begins behind 64 KiB of
//   zeros, and when the window is full the last 64 KiB move to its front.
//   So a match never wraps and never reaches outside the window, and the
//   loop needs no test of either. Matches at least 16 bytes behind are
//   copied in 16-byte chunks, at least four, so most matches take the same
//   straight path; what a chunk writes past the match is overwritten later.
//   The two-byte matches of the short codes copy their two bytes directly.
// - Output is handed on once more than 64 KiB wait, before the history
//   moves and at the end of a call (so a new stream of up to 64 KiB comes
//   in one piece); the CRC reads the pieces while they are still in the
//   cache.
//
// Choices the format leaves open:
// - Run code 16 at the first position of a header repeats length 0.
// - A header changes only the lengths of its own table size; the lengths
//   behind it keep their previous values (0 after a header that clears them),
//   and that is what the next header's delta coding adds to.
// - Positions of an incomplete code that no symbol fills yield the table's
//   first entry, the same as positions beyond the symbol count.
// - Distance codes 32 to 47 read no extra bits and mean 65,536, the farthest
//   reach of the window (as a 16-bit distance 0, to which no length bonus
//   applies).
// - Steps that produce nothing (a new table header, a match of length 0)
//   consume input in a valid stream: a header at least 64 bits, a match at
//   least 1. A call allows them only as many bits as read_packed has
//   delivered in it; past that the stream cannot be valid, and decoding stops
//   (what was produced is flushed). This ends every call, also over input
//   that read_packed no longer refreshes, and never touches a valid stream.
// - The format's decoder goes on over the stale bytes of its buffer once the
//   input has run dry, up to the count the caller asked for; a damaged entry
//   claiming gigabytes would be decoded from a few bytes for as long. A
//   valid stream never takes a bit beyond its data, so a step that would
//   start more than the three-byte look-ahead past the last delivered byte
//   stops the call instead (what was produced is flushed), with the same
//   outcome for the caller: the data is wrong and its check fails.
#include "archive/unpack.h"

#include <cstring>

#include "archive/stream_layout.h"

#if defined(__GNUC__)
#define UNPACK_COLD __attribute__((noinline, cold))
#define UNPACK_NOINLINE __attribute__((noinline))
#define UNPACK_LIKELY(x) __builtin_expect(!!(x), 1)
#define UNPACK_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define UNPACK_COLD
#define UNPACK_NOINLINE
#define UNPACK_LIKELY(x) (x)
#define UNPACK_UNLIKELY(x) (x)
#endif

namespace zok {

namespace {

// ---- format constants -------------------------------------------------------

constexpr uint32_t input_data_size = 8192;
constexpr uint32_t input_keep = 32;                         // slack copied to the front
constexpr uint32_t refill_count = input_data_size - input_keep; // 8,160
// The refill tests: a step of the main loop reads at most 49 bits (main
// symbol, 5 length bits, distance symbol, 14 distance bits), a header's
// fixed part 80 bits and a code-length symbol with its run field 22 bits, so
// with these thresholds the look-ahead stays inside the 8,224-byte buffer.
constexpr uint32_t refill_before_step = 8162;
constexpr uint32_t refill_before_header = 8167;
constexpr uint32_t refill_before_length_symbol = 8187;
// Output is handed on once more than flush_piece bytes are unflushed, so
// the CRC and the sink read bytes still in the cache; a new stream of up to
// 65,536 bytes (a comment) is handed on in one piece at the end.
constexpr uint32_t flush_piece = unpack_history;

// A step may begin at most this many bytes behind the last byte read_packed
// delivered: the look-ahead of the format's bit input (see the file comment).
constexpr int32_t overread_limit = 3;

constexpr int64_t idle_cost_header = 64;
constexpr int64_t idle_cost_empty_match = 1;

// The distance codes as the decoder reads them: the stream's 32 (see
// stream_layout.h for them and the other code tables), then codes 32 to 47,
// which the stream's table leaves out: they read no field and stand for
// distance - 1 = 65,535, the farthest reach of the window (see the file
// comment).
struct DistanceCodes {
    CodeEntry at[distance_symbols];
    constexpr const CodeEntry& operator[](unsigned d) const { return at[d]; }
};

constexpr DistanceCodes make_distance_codes() {
    DistanceCodes t{};
    for (int d = 0; d < distance_symbols; ++d)
        t.at[d] = d < distance_code_count ? distance_codes[d] : CodeEntry{window_size - 1, 0};
    return t;
}

constexpr DistanceCodes all_distance_codes = make_distance_codes();

// ---- one call -----------------------------------------------------------------

struct Call {
    Unpacker& u;
    uint8_t* window;
    // A step may begin at an unpack position up to this one: its bytes and
    // what the copy writes past them stay inside the window.
    uint32_t step_limit;
    uint8_t* input;
    const UnpackIo& io;
    int32_t remaining;   // bytes still to produce, minus 1
    int64_t idle_budget; // see the file comment
    // One past the last byte of packed data in the input buffer (negative
    // once the data ended more than a refill ago).
    int32_t data_end;
    bool stopped; // the idle budget ran out or the input was overread
};

// True when the next step would begin too far behind the packed data; the
// call then stops.
inline bool overread(Call& c, uint32_t read_position) {
    if (int64_t(read_position) <= int64_t(c.data_end) + overread_limit) return false;
    c.stopped = true;
    return true;
}

size_t read_input(Call& c, uint8_t* destination, size_t count) {
    size_t n = c.io.read_packed(c.io.context, destination, count);
    if (n > count) n = count; // a provider that claims more cannot make us read more
    c.idle_budget += int64_t(n) * 8;
    return n;
}

void refill_first(Call& c) {
    c.u.fill_level = uint32_t(read_input(c, c.input, input_data_size));
    c.u.read_position = 0;
    c.data_end = int32_t(c.u.fill_level);
}

// Keeps the 32 bytes in front of the end of the data (the unread ones among
// them stay where they were relative to the stream) and reads behind them.
void refill_second(Call& c) {
    Unpacker& u = c.u;
    std::memcpy(c.input, c.input + refill_count, input_keep);
    u.read_position -= refill_count; // callers test read_position > 8,160 first
    size_t n = read_input(c, c.input + input_keep, refill_count);
    u.fill_level = n > 0 ? uint32_t(n) + input_keep : u.read_position;
    c.data_end = n > 0 ? int32_t(n + input_keep) : c.data_end - int32_t(refill_count);
}

// Byte-wise bit input of the header reader and the audio step.
inline unsigned peek_bits(const Unpacker& u, const uint8_t* in) {
    const uint8_t* p = in + u.read_position;
    uint32_t v = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    return (v >> (8 - u.bit_position)) & 0xFFFF;
}

inline void skip_bits(Unpacker& u, unsigned n) {
    u.bit_position += n;
    u.read_position += u.bit_position >> 3;
    u.bit_position &= 7;
}

inline unsigned read_field(Unpacker& u, const uint8_t* in, unsigned n) {
    if (n == 0) return 0;
    unsigned v = peek_bits(u, in) >> (16 - n);
    skip_bits(u, n);
    return v;
}

template <unsigned Capacity, unsigned FastBits>
inline unsigned decode_symbol(Unpacker& u, const uint8_t* in,
                              const DecodeTable<Capacity, FastBits>& t) {
    unsigned length;
    unsigned s = decode_lookahead(t, peek_bits(u, in), &length);
    skip_bits(u, length);
    return s;
}

// The LZ tables' lookups hold steps, not symbols; the one symbol the
// byte-wise reader needs from them (behind the end of an item) is searched.
template <unsigned Capacity, unsigned FastBits>
inline unsigned decode_symbol(Unpacker& u, const uint8_t* in,
                              const LzDecodeTable<Capacity, FastBits>& t) {
    unsigned length;
    unsigned s = decode_by_search(t, t.symbols, peek_bits(u, in), &length);
    skip_bits(u, length);
    return s;
}

// ---- prepared steps of LZ mode ------------------------------------------------
//
// An entry of an LZ lookup table says what the next bits of the stream mean,
// ready to use. Bits 0 to 5 hold how many bits the step takes: the symbol's
// code and, where the symbol has one, the extra field behind it. A literal
// has bit 7 set and its byte in bits 8 to 15, where a store can take it
// without a shift. Any other entry has bit 7 clear, its kind in bits 8 to
// 14, and in bits 16 to 31 a number that, added to the step's bits read as
// one number, gives the field's value modulo 65,536: a code c of k bits
// followed by an x-bit field f reads as c * 2^x + f, so for a base b the
// entry holds b - c * 2^x. An entry without a kind (0) stands for a code
// longer than the table's index; such codes are searched, and the step is
// made from the search's result in the same way.
constexpr uint32_t step_bits_mask = 63;
constexpr uint32_t step_literal = 0x80;   // bits 8 to 15: the byte
constexpr uint32_t step_long = 0x4000;    // value: the length of a long match
constexpr uint32_t step_short = 0x2000;   // value: the distance of a short match
constexpr uint32_t step_tables = 0x1000;  // a new table header follows
constexpr uint32_t step_repeat = 0x0800;  // repeat the last match
constexpr uint32_t step_stored = 0x0400;  // number: 16 x (1 to 4 back in the ring, less 1)
constexpr unsigned match_bits = 10;       // the index of the lookup tables in match_steps
static_assert(step_stored == 1u << match_bits, "a stored distance picks the second table");

using MakeStep = uint32_t (*)(unsigned symbol, unsigned code, unsigned k);

// The step of code c (k bits) for the table entry e: its bits give
// e.base + add + the field's value.
inline uint32_t field_step(unsigned k, const CodeEntry& e, unsigned c, uint32_t add,
                           uint32_t kind) {
    return (k + e.extra) | kind | (uint32_t(uint16_t(e.base + add - (c << e.extra))) << 16);
}

// A length is its code's value plus the base of its kind (the loop adds the
// bonuses of the distance); a distance is its code's value plus 1.
uint32_t main_step(unsigned s, unsigned code, unsigned k) {
    if (s < literal_symbols) return k | step_literal | (s << 8);
    if (s >= sym_long)
        return field_step(k, length_codes[s - sym_long], code, long_length_base, step_long);
    if (s == sym_new_tables) return k | step_tables;
    if (s >= sym_short) return field_step(k, short_codes[s - sym_short], code, 1, step_short);
    if (s >= sym_stored_distance) return k | step_stored | ((s - sym_stored_distance) * 16 << 16);
    return k | step_repeat;
}

uint32_t distance_step(unsigned d, unsigned code, unsigned k) {
    return field_step(k, all_distance_codes[d], code, 1, 0);
}

uint32_t repeat_step(unsigned r, unsigned code, unsigned k) {
    return field_step(k, length_codes[r], code, stored_length_base, 0);
}

// Walks the look-ahead prefixes of fast_bits bits in increasing order, in
// runs that decode to one code: calls run(first, end, symbol, code, k) for
// the prefixes first to end - 1, whose first k bits are code. Returns the
// first prefix whose code is longer than fast_bits (k only grows from there).
//
// Why a run has one result of the search: each limit is a multiple of
// 2^(16 - k) for its own k (or the clamp 65,535, above every even
// look-ahead), so all look-aheads of a prefix find the same k as long as k is
// at most fast_bits, and the symbol index then depends only on the first k
// bits; the runs are the prefixes between two consecutive multiples of
// 2^(16 - k).
template <class Run>
unsigned for_each_code_run(const DecodeLimits& t, const uint16_t* symbols, unsigned fast_bits,
                           Run run) {
    const unsigned shift = 16 - fast_bits;
    const unsigned entries = 1u << fast_bits;
    unsigned p = 0;
    for (unsigned k = 1; k <= fast_bits; ++k) {
        // The prefixes whose look-aheads lie below limits[k].
        unsigned end = (t.limits[k] + (1u << shift) - 1) >> shift;
        if (end > entries) end = entries;
        const unsigned run_length = 1u << (fast_bits - k);
        while (p < end) {
            unsigned v = p << shift;
            unsigned i = uint16_t(t.positions[k] + (uint16_t(v - t.limits[k - 1]) >> (16 - k)));
            if (i >= t.symbol_count) i = 0;
            unsigned stop = (p | (run_length - 1)) + 1;
            if (stop > end) stop = end;
            run(p, stop, symbols[i], p >> (fast_bits - k), k);
            p = stop;
        }
    }
    return p;
}

// Sets steps[first] to steps[end - 1] to e. The short codes' runs are long,
// and a header fills thousands of entries, so they are stored 16 bytes at a
// time.
inline void fill_steps(uint32_t* steps, unsigned first, unsigned end, uint32_t e) {
    const uint64_t pair = e | (uint64_t(e) << 32);
    unsigned q = first;
    for (; q + 4 <= end; q += 4) {
        std::memcpy(steps + q, &pair, 8);
        std::memcpy(steps + q + 2, &pair, 8);
    }
    for (; q < end; ++q) steps[q] = e;
}

void build_lz_steps(const DecodeLimits& t, const uint16_t* symbols, uint32_t* steps,
                    unsigned fast_bits, MakeStep make) {
    unsigned p = for_each_code_run(t, symbols, fast_bits,
                                   [=](unsigned first, unsigned end, unsigned symbol,
                                       unsigned code, unsigned k) {
                                       fill_steps(steps, first, end, make(symbol, code, k));
                                   });
    fill_steps(steps, p, 1u << fast_bits, 0);
}

template <unsigned Capacity, unsigned FastBits>
void build_lz_table(const uint8_t* lengths, unsigned n, LzDecodeTable<Capacity, FastBits>& t,
                    MakeStep make) {
    build_decode_limits(lengths, n, t, t.symbols, Capacity);
    build_lz_steps(t, t.symbols, t.steps, FastBits, make);
}

// The same for the codes behind a match, whose lookup table of match_bits
// bits is steps, one of the two in match_steps.
template <unsigned Capacity>
void build_match_table(const uint8_t* lengths, LzCodes<Capacity>& t, uint32_t* steps,
                       MakeStep make) {
    build_decode_limits(lengths, Capacity, t, t.symbols, Capacity);
    build_lz_steps(t, t.symbols, steps, match_bits, make);
}

// The step for a code longer than the lookup index; bits holds the stream's
// next bits at its top.
UNPACK_COLD uint32_t searched_step(const DecodeLimits& t, const uint16_t* symbols, uint64_t bits,
                                   MakeStep make) {
    unsigned k;
    unsigned s = decode_by_search(t, symbols, unsigned(bits >> 48), &k);
    return make(s, unsigned(bits >> (64 - k)), k);
}

// ---- the 64-bit bit buffer ------------------------------------------------------

inline uint64_t load_be64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__GNUC__)
    return __builtin_bswap64(v);
#else
    uint64_t r = 0;
    for (int i = 0; i < 8; ++i) r = (r << 8) | p[i];
    return r;
#endif
}

// The 64-bit mirror of the bit input (for the LZ loop and a header's code
// lengths): the next stream bits sit at the top of `bits`, zeros below them,
// and `next` is the first buffer byte not yet loaded. How many bits are
// valid is the low 6 bits of `left`; the bits above them are noise, because
// a prepared step is taken off `left` whole: its bits above bit 5 are a
// multiple of 64, which leaves the low 6 bits exact and saves masking the
// bit count out of every step.
struct BitBuffer {
    uint64_t bits;
    const uint8_t* next;
    uint32_t left;

    unsigned valid() const { return left & 63; }
    void load(const Unpacker& u, const uint8_t* in) {
        bits = load_be64(in + u.read_position) << u.bit_position;
        left = 56 - u.bit_position;
        next = in + u.read_position + 7;
    }
    uint32_t consumed(const uint8_t* in) const { return uint32_t(next - in) * 8 - valid(); }
    void store(Unpacker& u, const uint8_t* in) const {
        uint32_t at = consumed(in);
        u.read_position = at >> 3;
        u.bit_position = at & 7;
    }
    uint32_t read_position(const uint8_t* in) const { return consumed(in) >> 3; }
    // Tops the buffer up to at least 56 bits. Bytes already loaded are
    // loaded again into the same place, which leaves them unchanged.
    void fill() {
        bits |= load_be64(next) >> valid();
        next += (63 - valid()) >> 3;
        left |= 56;
    }
    void skip(unsigned n) {
        bits <<= n;
        left -= n;
    }
    unsigned take(unsigned n) { // n from 1 to 15
        unsigned v = unsigned(bits >> (64 - n));
        skip(n);
        return v;
    }
    // Takes the bits of a prepared step.
    void skip_step(uint32_t e) {
        bits <<= e & step_bits_mask;
        left -= e;
    }
    // Takes the bits of a prepared step of a field and returns its value
    // (modulo 65,536 once truncated). The step takes at least one bit.
    uint32_t take_step(uint32_t e) {
        uint32_t v = uint32_t(bits >> ((0u - e) & step_bits_mask)) + (e >> 16);
        skip_step(e);
        return v;
    }
};

void read_tables(Call& c) {
    Unpacker& u = c.u;
    const uint8_t* in = c.input;
    if (u.read_position > refill_before_header) refill_second(c);

    unsigned h = peek_bits(u, in);
    u.audio = (h & 0x8000) != 0;
    if ((h & 0x4000) == 0) std::memset(u.previous_lengths, 0, sizeof u.previous_lengths);
    skip_bits(u, 2);
    unsigned table_size = lz_table_size;
    if (u.audio) {
        u.channel_count = uint8_t(((h >> 12) & 3) + 1);
        if (u.current_channel >= u.channel_count) u.current_channel = 0;
        skip_bits(u, 2);
        table_size = audio_symbols * u.channel_count;
    }

    uint8_t code_lengths[length_code_symbols];
    for (uint8_t& l : code_lengths) l = uint8_t(read_field(u, in, 4));
    build_decode_table(code_lengths, length_code_symbols, u.length_code_table);

    // Decoded in place: each position reads its previous length before it
    // is overwritten, and a run_previous run repeats the new value before it.
    // A code-length symbol with its run field takes at most 22 bits, so one
    // fill of the bit buffer serves each.
    uint8_t* lengths = u.previous_lengths;
    unsigned i = 0;
    BitBuffer b;
    b.load(u, in);
    while (i < table_size) {
        if (b.read_position(in) > refill_before_length_symbol) {
            b.store(u, in);
            refill_second(c);
            b.load(u, in);
        }
        b.fill();
        unsigned length;
        unsigned code = decode_lookahead(u.length_code_table, unsigned(b.bits >> 48), &length);
        b.skip(length);
        if (code < unsigned(run_previous.symbol)) {
            lengths[i] = uint8_t((code + lengths[i]) & 15);
            ++i;
            continue;
        }
        unsigned n;
        uint8_t value = 0;
        if (code == unsigned(run_previous.symbol)) {
            n = run_previous.base + b.take(run_previous.extra);
            value = i > 0 ? lengths[i - 1] : 0;
        } else if (code == unsigned(run_zeros.symbol)) {
            n = run_zeros.base + b.take(run_zeros.extra);
        } else {
            n = run_long_zeros.base + b.take(run_long_zeros.extra);
        }
        for (; n > 0 && i < table_size; --n) lengths[i++] = value;
    }
    b.store(u, in);

    if (u.audio) {
        for (unsigned j = 0; j < u.channel_count; ++j)
            build_decode_table(lengths + audio_symbols * j, audio_symbols, u.audio_tables[j]);
    } else {
        build_lz_table(lengths, main_symbols, u.main_table, main_step);
        build_match_table(lengths + main_symbols, u.distance_codes, u.match_steps, distance_step);
        build_match_table(lengths + main_symbols + distance_symbols, u.repeat_codes,
                          u.match_steps + (1u << match_bits), repeat_step);
    }
}

// A step that produced nothing; false once the stream has used more such
// steps than its input can hold.
inline bool charge_idle(Call& c, int64_t cost) {
    c.idle_budget -= cost;
    if (c.idle_budget < 0) c.stopped = true;
    return !c.stopped;
}

void flush_window(Call& c) {
    Unpacker& u = c.u;
    c.io.write_unpacked(c.io.context, c.window + u.write_position,
                        u.unpack_position - u.write_position);
    u.write_position = u.unpack_position;
}

// Before a step (or a batch of them): hands on a large unflushed part, and
// when the window's end is near, hands on the rest and moves the last
// 65,536 bytes, the history, to the front.
inline void make_room(Call& c) {
    Unpacker& u = c.u;
    if (u.unpack_position - u.write_position > flush_piece) flush_window(c);
    if (u.unpack_position > c.step_limit) {
        flush_window(c);
        std::memmove(c.window, c.window + u.unpack_position - unpack_history, unpack_history);
        u.unpack_position = unpack_history;
        u.write_position = unpack_history;
    }
}

// ---- audio mode ---------------------------------------------------------------

void audio_loop(Call& c) {
    Unpacker& u = c.u;
    const uint8_t* in = c.input;
    while (c.remaining >= 0) {
        if (u.read_position > refill_before_step) refill_second(c);
        if (overread(c, u.read_position)) return;
        make_room(c);
        unsigned s = decode_symbol(u, in, u.audio_tables[u.current_channel & 3]);
        if (s == sym_audio_new_tables) {
            if (!charge_idle(c, idle_cost_header)) return;
            read_tables(c);
            if (!u.audio) return;
            continue;
        }
        c.window[u.unpack_position] = decode_audio_byte(u, s);
        ++u.unpack_position;
        if (++u.current_channel >= u.channel_count) u.current_channel = 0;
        --c.remaining;
    }
}

// ---- LZ mode --------------------------------------------------------------------

struct Chunk {
    uint8_t b[16];
};

inline Chunk load16(const uint8_t* p) {
    Chunk c;
    std::memcpy(&c, p, 16);
    return c;
}

inline void store16(uint8_t* p, const Chunk& c) { std::memcpy(p, &c, 16); }

inline void copy8(uint8_t* d, const uint8_t* s) {
    uint64_t v;
    std::memcpy(&v, s, 8);
    std::memcpy(d, &v, 8);
}

// out[i] = out[i - back] for i from 0 to length - 1, in that order, where
// back is the 16-bit distance as bytes (0 stands for 65,536): the matches
// that copy_match leaves, those less than 16 bytes behind and those 65,536
// bytes behind. Writes at most 7 bytes past the match.
UNPACK_COLD void copy_match_slowly(uint8_t* out, uint32_t distance, unsigned length) {
    const uint32_t back = distance == 0 ? unpack_history : distance;
    const uint8_t* s = out - back;
    if (back >= 8) {
        // Each chunk reads only bytes that are final already.
        for (unsigned i = 0; i < length; i += 8) copy8(out + i, s + i);
        return;
    }
    // The pattern has period back, and so has every position a whole number
    // of periods on.
    uint8_t pattern[8];
    for (unsigned i = 0; i < 8; ++i) pattern[i] = i < back ? s[i] : pattern[i - back];
    // 8 - 8 % back: the bytes of as many whole periods as fit in 8.
    constexpr uint8_t periods_in_8[8] = {0, 8, 8, 6, 8, 5, 6, 7};
    const unsigned step = periods_in_8[back];
    for (unsigned i = 0; i < length; i += step) std::memcpy(out + i, pattern, 8);
}

// The common match, at least 16 bytes behind, is copied in 16-byte chunks,
// four at least, which makes the copy of every match up to 64 bytes the
// same straight sequence: a branch on the length would guess wrong for many
// matches of text. Each chunk reads only bytes that are final already, since
// the source is at least one chunk behind. The up to 62 bytes written past
// the match are not produced yet: later steps overwrite them. Longer
// matches go on two chunks a turn. More chunks measured slower on machine
// code, whose matches are mostly short and near.
inline void copy_match(uint8_t* out, uint32_t distance, unsigned length) {
    if (distance >= 16) {
        const uint8_t* s = out - distance;
        store16(out, load16(s));
        store16(out + 16, load16(s + 16));
        store16(out + 32, load16(s + 32));
        store16(out + 48, load16(s + 48));
        if (UNPACK_UNLIKELY(length > 64))
            for (unsigned i = 64; i < length; i += 32) {
                store16(out + i, load16(s + i));
                store16(out + i + 16, load16(s + i + 16));
            }
        return;
    }
    copy_match_slowly(out, distance, length);
}

// The length bonuses of far matches (stream_layout.h), 1 for a distance of
// at least far_distance and 1 for at least mid_distance, as arithmetic: a
// distance below 65,536 plus 65,536 - t carries into bit 16 exactly when it
// is at least t. A branch on them would guess wrong for a large part of the
// matches.
inline unsigned far_bonus(uint32_t distance) {
    return (distance + (0x10000u - far_distance)) >> 16;
}
inline unsigned mid_bonus(uint32_t distance) {
    return (distance + (0x10000u - mid_distance)) >> 16;
}

// Most steps of the loop are run in batches that cannot reach any of the
// three tests in front of a step (a refill, the window's room, the end of
// the count): a step reads at most 49 bits, so it moves the read position by
// at most 7 bytes, and it produces at most 259 bytes. A batch of k steps
// therefore runs without the tests when the first step passes them with room
// for k - 1 more; the tests are then made once per batch with the same
// results.
constexpr uint32_t max_step_bytes_in = 7;
constexpr uint32_t max_step_bytes_out = max_match_length;

// What a batch carries on: the bit buffer, the stored distances and where
// the next byte goes.
struct LzState {
    BitBuffer bits;
    uint64_t recent;
    uint8_t* out;
};

// How a batch ended.
enum class BatchEnd : uint8_t {
    done,       // its steps are made
    new_tables, // a table header follows
    stopped,    // the idle budget ran out
};

// Runs a batch of steps from out on: the bit buffer b, the stored
// distances and out move on with it. Its own function, so that the values
// of the loop around it do not take registers from it.
UNPACK_NOINLINE BatchEnd run_batch(Call& c, LzState& state, uint32_t steps) {
    Unpacker& u = c.u;
    // The three tables are reached through u, one register for all (the
    // loop needs more values than there are registers).
    constexpr unsigned main_shift = 64 - decltype(u.main_table)::fast_bits;
    constexpr unsigned match_shift = 64 - match_bits;
    // Lengths and distances are carried in 32 bits, which spares 16-bit
    // moves.
    BitBuffer b = state.bits;
    uint64_t recent = state.recent;
    uint8_t* out = state.out;
    BatchEnd end = BatchEnd::done;
    // Between steps e is the entry of the next main symbol, looked up
    // while at least 11 bits were left, so that a step's first lookup
    // never waits for a fill. A step then tops the buffer up to 56 bits
    // and takes at most 44 of them by the lookup tables: a literal of
    // at most 11 bits, or a long match's main code of at most 11 bits
    // with 5 length bits and its distance code of at most 10 bits with
    // 14 distance bits. A main code of up to 15 bits from the search
    // leaves room for 40 bits behind it; a distance code that has to be
    // searched tops the buffer up first. So at least 11 bits are left
    // for the next lookup.
    uint32_t e = u.main_table.steps[b.bits >> main_shift];
    for (;;) {
        b.fill();
        if (e & step_literal) {
            // Literals whose code is in the lookup table. The fill behind
            // each waits only for the bit count, not for the next lookup,
            // so it costs little; a cap on the literals per fill would cost
            // a test and a branch that guesses wrong at the end of each run.
            for (;;) {
                const uint8_t byte = uint8_t(e >> 8);
                b.skip_step(e);
                e = u.main_table.steps[b.bits >> main_shift];
                *out++ = byte;
                if (--steps == 0) goto batch_end;
                b.fill();
                if (!(e & step_literal)) break;
            }
        }
        uint32_t length;
        uint32_t distance; // below 65,536
    step:
        const uint32_t value = b.take_step(e); // nothing for a code to search
        if (UNPACK_LIKELY(e & (step_long | step_stored))) {
            // A long match takes a distance code, a stored distance a
            // repeat code: the same lookup in one of two tables, which
            // waits for no guess between the two most common kinds of
            // match; they part only for the arithmetic behind it.
            const uint32_t* second = u.match_steps + (e & step_stored);
            uint32_t d = second[b.bits >> match_shift];
            if (d == 0) {
                b.fill();
                d = e & step_stored ? searched_step(u.repeat_codes, u.repeat_codes.symbols,
                                                    b.bits, repeat_step)
                                    : searched_step(u.distance_codes, u.distance_codes.symbols,
                                                    b.bits, distance_step);
            }
            const uint32_t field = b.take_step(d) & 0xFFFF;
            const bool stored = (e & step_stored) != 0;
            const uint32_t back = uint32_t(recent >> ((e >> 16) & 63)) & 0xFFFF;
            distance = stored ? back : field;
            length = (stored ? field + mid_bonus(distance) : value & 0xFFFF) + far_bonus(distance);
        } else if (e & step_short) {
            // Two bytes, one at a time: the second may read the first
            // (distance 1), and neither needs the chunked copy.
            distance = value & 0xFFFF;
            recent = (recent << 16) | distance;
            u.last_length = short_match_length;
            e = u.main_table.steps[b.bits >> main_shift];
            out[0] = *(out - distance);
            out[1] = *(out + 1 - distance);
            out += short_match_length;
            if (--steps == 0) break;
            continue;
        } else if (e & step_repeat) {
            length = u.last_length;
            distance = recent & 0xFFFF;
            if (length == 0 && !charge_idle(c, idle_cost_empty_match)) {
                end = BatchEnd::stopped;
                break;
            }
        } else if (e & step_tables) {
            end = BatchEnd::new_tables;
            break;
        } else {
            // A main code longer than the lookup index.
            e = searched_step(u.main_table, u.main_table.symbols, b.bits, main_step);
            if (!(e & step_literal)) goto step;
            b.skip_step(e);
            *out++ = uint8_t(e >> 8);
            e = u.main_table.steps[b.bits >> main_shift];
            if (--steps == 0) break;
            continue;
        }
        // The next lookup comes first: the stores of the copy could alias
        // the table as far as the compiler knows, so it would not move the
        // load in front of them.
        e = u.main_table.steps[b.bits >> main_shift];
        recent = (recent << 16) | distance;
        u.last_length = uint16_t(length);
        copy_match(out, distance, length);
        out += length;
        if (--steps == 0) break;
    }
batch_end:
    state = {b, recent, out};
    return end;
}

void lz_loop(Call& c) {
    Unpacker& u = c.u;
    const uint8_t* const in = c.input;
    int32_t remaining = c.remaining;
    LzState s;
    BitBuffer& b = s.bits;
    b.load(u, in);
    b.fill();
    // The four stored distances live in the state while the loop runs.
    s.recent = u.recent_distances;

    while (remaining >= 0) {
        if (b.read_position(in) > refill_before_step) {
            b.store(u, in);
            refill_second(c);
            b.load(u, in);
            b.fill();
        }
        const uint32_t read_position = b.read_position(in);
        if (overread(c, read_position)) break;
        make_room(c);
        // The batch stays clear of the refill threshold and of the end of
        // the packed data's allowance, whichever comes first.
        int64_t horizon = int64_t(c.data_end) + overread_limit;
        if (horizon > int64_t(refill_before_step)) horizon = refill_before_step;
        uint32_t steps = (uint32_t(horizon) - read_position) / max_step_bytes_in;
        uint32_t by_output = (c.step_limit - u.unpack_position) / max_step_bytes_out;
        uint32_t by_count = uint32_t(remaining) / max_step_bytes_out;
        if (by_output < steps) steps = by_output;
        if (by_count < steps) steps = by_count;

        s.out = c.window + u.unpack_position;
        const BatchEnd end = run_batch(c, s, steps + 1);
        const uint32_t up = uint32_t(s.out - c.window);
        remaining -= int32_t(up - u.unpack_position);
        u.unpack_position = up;

        if (end != BatchEnd::done) {
            b.store(u, in);
            c.remaining = remaining;
            u.recent_distances = s.recent;
            if (end == BatchEnd::stopped) return;
            if (!charge_idle(c, idle_cost_header)) return;
            read_tables(c);
            if (u.audio) return;
            b.load(u, in);
            b.fill();
        }
    }
    b.store(u, in);
    c.remaining = remaining;
    u.recent_distances = s.recent;
}

// A table header placed right behind the item's last symbol belongs to the
// next item of a solid group: read it now, so that item starts with it.
void read_last_tables(Call& c) {
    Unpacker& u = c.u;
    if (u.read_position + 5 > u.fill_level) return;
    unsigned s;
    if (u.audio) {
        s = decode_symbol(u, c.input, u.audio_tables[u.current_channel & 3]);
        if (s != sym_audio_new_tables) return;
    } else {
        s = decode_symbol(u, c.input, u.main_table);
        if (s != sym_new_tables) return;
    }
    read_tables(c);
}

void full_reset(Unpacker& u, uint8_t* window) {
    u.current_channel = 0;
    u.channel_delta = 0;
    std::memset(u.channels, 0, sizeof u.channels);
    u.recent_distances = 0;
    u.last_length = 0;
    std::memset(u.previous_lengths, 0, sizeof u.previous_lengths);
    // A new stream begins behind 65,536 bytes of zeros, which is what a
    // match reaching in front of its first byte copies.
    std::memset(window, 0, unpack_history);
    u.unpack_position = unpack_start;
    u.write_position = unpack_start;
}

} // namespace

// ---- decode tables --------------------------------------------------------------

void build_decode_limits(const uint8_t* lengths, unsigned n, DecodeLimits& t, uint16_t* symbols,
                         unsigned capacity) {
    unsigned count[16] = {};
    for (unsigned s = 0; s < n; ++s) ++count[lengths[s] & 15];
    count[0] = 0;

    uint16_t next[16];
    t.limits[0] = 0;
    t.positions[0] = 0;
    next[0] = 0;
    // acc << (15 - k) is the sum over j <= k of count[j] * 2^(16 - j): at
    // most 1,028 * 2^15, so 32 bits never overflow before the clamp.
    uint32_t acc = 0;
    for (unsigned k = 1; k <= max_code_length; ++k) {
        acc = (acc + count[k]) * 2;
        uint32_t m = acc << (15 - k);
        t.limits[k] = uint16_t(m > 65535 ? 65535 : m);
        t.positions[k] = uint16_t(t.positions[k - 1] + count[k - 1]);
        next[k] = t.positions[k];
    }
    for (unsigned s = 0; s < n; ++s) {
        unsigned l = lengths[s] & 15;
        if (l != 0) symbols[next[l]++] = uint16_t(s);
    }
    unsigned filled = t.positions[15] + count[15];
    uint16_t first = filled > 0 ? symbols[0] : 0;
    for (unsigned i = filled; i < capacity; ++i) symbols[i] = first;
    t.symbol_count = uint16_t(n);
}

unsigned decode_by_search(const DecodeLimits& t, const uint16_t* symbols, unsigned lookahead,
                          unsigned* length) {
    unsigned v = lookahead & 0xFFFE; // never reaches a limit clamped to 65,535
    // Smallest k from 1 to 14 with v < limits[k]; the limits never decrease.
    unsigned lo = 1, hi = 15;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (v < t.limits[mid]) hi = mid;
        else lo = mid + 1;
    }
    unsigned k = lo;
    unsigned i = uint16_t(t.positions[k] + (uint16_t(v - t.limits[k - 1]) >> (16 - k)));
    if (i >= t.symbol_count) i = 0;
    *length = k;
    return symbols[i];
}

void build_fast_lookup(const DecodeLimits& t, const uint16_t* symbols, uint16_t* fast,
                       unsigned fast_bits) {
    unsigned p = for_each_code_run(t, symbols, fast_bits,
                                   [=](unsigned first, unsigned end, unsigned symbol, unsigned,
                                       unsigned k) {
                                       for (unsigned q = first; q < end; ++q)
                                           fast[q] = uint16_t((symbol << 4) | k);
                                   });
    for (; p < (1u << fast_bits); ++p) fast[p] = 0; // codes longer than the index
}

// ---- the call -------------------------------------------------------------------

void unpack_file(Unpacker* u, uint8_t* window, size_t window_size, uint8_t* input, bool solid,
                 int32_t bytes_to_produce, const UnpackIo& io) {
    // The count is one less than the bytes asked for, in 32-bit arithmetic
    // that wraps the way the format's decoder does.
    Call c{*u,    window, uint32_t(window_size - unpack_step_room), input, io,
           int32_t(uint32_t(bytes_to_produce) - 1u), 0, 0, false};
    u->read_position = 0;
    u->bit_position = 0;
    if (!solid) full_reset(*u, window);
    refill_first(c);
    if (!solid) read_tables(c);

    while (c.remaining >= 0 && !c.stopped) {
        if (u->audio) audio_loop(c);
        else lz_loop(c);
    }
    if (!c.stopped) read_last_tables(c);
    flush_window(c);
}

} // namespace zok
