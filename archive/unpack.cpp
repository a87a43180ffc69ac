// unpack.cpp - the decompressor's bit input, table headers and main loop.
//
// Observable behaviour is fixed to the last bit: which bytes are produced for
// any input (corrupt input included), when read_packed is asked for how many
// bytes, and in which pieces write_unpacked gets the window. So the refill
// thresholds, the flush rule and the table arithmetic are kept exactly as the
// format's 16-bit decoder has them; speed comes from means that cannot change
// a result:
//
// - The canonical state of the bit input is (read position, bit position)
//   over the caller's buffer. The LZ loop mirrors it in a 64-bit bit buffer
//   that is loaded from the same bytes and thrown away whenever the buffer is
//   refilled, so it always sees exactly the bytes a byte-wise reader sees.
//   Refills happen at the same thresholds as in a byte-wise reader.
// - Each decode table has a lookup table in front of its limit search (see
//   build_fast_lookup for why both agree on every look-ahead).
// - Steps run in batches between the per-step tests, which are made once per
//   batch with the same outcome (see lz_loop), and up to three literals are
//   decoded from one fill of the bit buffer.
// - Matches that neither wrap around the window nor overlap in a way that
//   matters are copied in 8- or 16-byte chunks. The window bytes behind a
//   match are still history for long distances, so a chunk that runs past
//   the match has those bytes saved and put back.
//
// Choices the format leaves open:
// - Run code 16 at the first position of a header repeats length 0.
// - A header changes only the lengths of its own table size; the lengths
//   behind it keep their previous values (0 after a header that clears them),
//   and that is what the next header's delta coding adds to.
// - Positions of an incomplete code that no symbol fills yield the table's
//   first entry, the same as positions beyond the symbol count.
// - Distance codes 32 to 47 read no extra bits and mean 65,536, the farthest
//   reach of the window (as a 16-bit distance 0: every byte is rewritten with
//   itself, and no length bonus applies).
// - Steps that produce nothing (a new table header, a match of length 0)
//   consume input in a valid stream: a header at least 64 bits, a match at
//   least 1. A call allows them only as many bits as read_packed has
//   delivered in it; past that the stream cannot be valid, and decoding stops
//   (what was produced is flushed). This ends every call, also over input
//   that read_packed no longer refreshes, and never touches a valid stream.
#include "archive/unpack.h"

#include <cstring>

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
// A match is at most 259 bytes long; flushing once fewer than 270 window
// bytes separate the unpack position from the write position keeps the next
// match from overtaking unwritten bytes.
constexpr uint32_t max_unflushed = unpack_window_size - 270; // 65,266

constexpr int64_t idle_cost_header = 64;
constexpr int64_t idle_cost_empty_match = 1;

constexpr unsigned new_tables_symbol = 269;
constexpr unsigned audio_new_tables_symbol = 256;

// Length codes of long matches (main symbols 270 to 297) and of matches that
// reuse a stored distance (repeat_table): base and number of extra bits.
constexpr uint8_t length_base[repeat_symbols] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,
                                                 12, 14, 16, 20, 24, 28, 32, 40, 48, 56,
                                                 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t length_bits[repeat_symbols] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Distance codes: base + 1 and extra bits. Codes 32 to 47 (never in a valid
// stream) stand for 65,536, which the 16-bit distance turns into 0.
constexpr uint32_t distance_base1[distance_symbols] = {
    1,     2,     3,     4,     5,     7,     9,     13,    17,    25,    33,    49,
    65,    97,    129,   193,   257,   385,   513,   769,   1025,  1537,  2049,  3073,
    4097,  6145,  8193,  12289, 16385, 24577, 32769, 49153, 65536, 65536, 65536, 65536,
    65536, 65536, 65536, 65536, 65536, 65536, 65536, 65536, 65536, 65536, 65536, 65536};
constexpr uint8_t distance_bits[distance_symbols] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Short matches (main symbols 261 to 268): distance base + 1 and extra bits.
constexpr uint8_t short_base1[8] = {1, 5, 9, 17, 33, 65, 129, 193};
constexpr uint8_t short_bits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// ---- one call -----------------------------------------------------------------

struct Call {
    Unpacker& u;
    uint8_t* window;
    uint8_t* input;
    const UnpackIo& io;
    int32_t remaining;   // bytes still to produce, minus 1
    int64_t idle_budget; // see the file comment
    bool stopped;        // the idle budget ran out
};

size_t read_input(Call& c, uint8_t* destination, size_t count) {
    size_t n = c.io.read_packed(c.io.context, destination, count);
    if (n > count) n = count; // a provider that claims more cannot make us read more
    c.idle_budget += int64_t(n) * 8;
    return n;
}

void refill_first(Call& c) {
    c.u.fill_level = uint32_t(read_input(c, c.input, input_data_size));
    c.u.read_position = 0;
}

// Keeps the 32 bytes in front of the end of the data (the unread ones among
// them stay where they were relative to the stream) and reads behind them.
void refill_second(Call& c) {
    Unpacker& u = c.u;
    std::memcpy(c.input, c.input + refill_count, input_keep);
    u.read_position -= refill_count; // callers test read_position > 8,160 first
    size_t n = read_input(c, c.input + input_keep, refill_count);
    u.fill_level = n > 0 ? uint32_t(n) + input_keep : u.read_position;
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

template <class Table>
inline unsigned decode_symbol(Unpacker& u, const uint8_t* in, const Table& t) {
    unsigned length;
    unsigned s = decode_lookahead(t, peek_bits(u, in), &length);
    skip_bits(u, length);
    return s;
}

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
    // is overwritten, and a run of code 16 repeats the new value before it.
    uint8_t* lengths = u.previous_lengths;
    unsigned i = 0;
    while (i < table_size) {
        if (u.read_position > refill_before_length_symbol) refill_second(c);
        unsigned code = decode_symbol(u, in, u.length_code_table);
        if (code < 16) {
            lengths[i] = uint8_t((code + lengths[i]) & 15);
            ++i;
            continue;
        }
        unsigned n;
        uint8_t value = 0;
        if (code == 16) {
            n = 3 + read_field(u, in, 2);
            value = i > 0 ? lengths[i - 1] : 0;
        } else if (code == 17) {
            n = 3 + read_field(u, in, 3);
        } else {
            n = 11 + read_field(u, in, 7);
        }
        for (; n > 0 && i < table_size; --n) lengths[i++] = value;
    }

    if (u.audio) {
        for (unsigned j = 0; j < u.channel_count; ++j)
            build_decode_table(lengths + audio_symbols * j, audio_symbols, u.audio_tables[j]);
    } else {
        build_decode_table(lengths, main_symbols, u.main_table);
        build_decode_table(lengths + main_symbols, distance_symbols, u.distance_table);
        build_decode_table(lengths + main_symbols + distance_symbols, repeat_symbols,
                           u.repeat_table);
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
    uint32_t up = u.unpack_position, wp = u.write_position;
    if (up < wp) {
        c.io.write_unpacked(c.io.context, c.window + wp, unpack_window_size - wp);
        c.io.write_unpacked(c.io.context, c.window, up);
    } else {
        c.io.write_unpacked(c.io.context, c.window + wp, up - wp);
    }
    u.write_position = u.unpack_position;
}

inline bool flush_due(const Unpacker& u, uint16_t up) {
    return uint16_t(up - u.write_position) > max_unflushed;
}

// ---- audio mode ---------------------------------------------------------------

void audio_loop(Call& c) {
    Unpacker& u = c.u;
    const uint8_t* in = c.input;
    while (c.remaining >= 0) {
        if (u.read_position > refill_before_step) refill_second(c);
        if (flush_due(u, u.unpack_position)) flush_window(c);
        unsigned s = decode_symbol(u, in, u.audio_tables[u.current_channel & 3]);
        if (s == audio_new_tables_symbol) {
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

inline void copy8(uint8_t* d, const uint8_t* s) {
    uint64_t v;
    std::memcpy(&v, s, 8);
    std::memcpy(d, &v, 8);
}

inline void copy4(uint8_t* d, const uint8_t* s) {
    uint32_t v;
    std::memcpy(&v, s, 4);
    std::memcpy(d, &v, 4);
}

// Copies length bytes from s to d in increasing order, where either the two
// ranges are disjoint or s lies at least 8 bytes in front of d. Chunks of 8
// then read only bytes that are final already; the last chunk may re-copy
// bytes, never write past the end.
inline void copy_chunks(uint8_t* d, const uint8_t* s, unsigned length) {
    if (length >= 8) {
        unsigned i = 0;
        do {
            copy8(d + i, s + i);
            i += 8;
        } while (i + 8 <= length);
        if (i < length) copy8(d + length - 8, s + length - 8);
    } else if (length >= 4) {
        copy4(d, s);
        copy4(d + length - 4, s + length - 4);
    } else {
        for (unsigned i = 0; i < length; ++i) d[i] = s[i];
    }
}

// window[up + i] = window[up + i - distance] for i from 0 to length - 1, in
// that order, all positions modulo 65,536.
inline void copy_match(uint8_t* window, uint16_t up, uint16_t distance, unsigned length) {
    uint32_t from = uint16_t(up - distance);
    // The common case: source at least 16 bytes behind, nothing wraps. Copy
    // whole 16-byte chunks and put back the (at most 15) bytes written past
    // the match, which are still history for long distances.
    if (distance >= 16 && from < up && up + length + 16 <= unpack_window_size) {
        uint8_t* d = window + up;
        const uint8_t* s = window + from;
        uint64_t keep0, keep1;
        std::memcpy(&keep0, d + length, 8);
        std::memcpy(&keep1, d + length + 8, 8);
        unsigned i = 0;
        do {
            copy8(d + i, s + i);
            copy8(d + i + 8, s + i + 8);
            i += 16;
        } while (i < length);
        std::memcpy(d + length, &keep0, 8);
        std::memcpy(d + length + 8, &keep1, 8);
        return;
    }
    if (distance == 0) return; // each byte is rewritten with itself
    if (up + length <= unpack_window_size && from + length <= unpack_window_size) {
        uint8_t* d = window + up;
        const uint8_t* s = window + from;
        if (from < up) {
            if (distance >= 8) {
                copy_chunks(d, s, length);
                return;
            }
            if (distance == 1) {
                std::memset(d, s[0], length);
                return;
            }
        } else if (from >= up + length) {
            copy_chunks(d, s, length);
            return;
        }
        for (unsigned i = 0; i < length; ++i) d[i] = s[i];
        return;
    }
    for (unsigned i = 0; i < length; ++i) {
        window[up] = window[uint16_t(up - distance)];
        ++up;
    }
}

// The 64-bit mirror of the bit input: the next `left` stream bits sit at the
// top of `bits`, and `next` is the first buffer byte not yet loaded.
struct BitBuffer {
    uint64_t bits;
    uint32_t next;
    unsigned left;

    void load(const Unpacker& u, const uint8_t* in) {
        bits = load_be64(in + u.read_position) << u.bit_position;
        left = 56 - u.bit_position;
        next = u.read_position + 7;
    }
    void store(Unpacker& u) const {
        uint32_t consumed = next * 8 - left;
        u.read_position = consumed >> 3;
        u.bit_position = consumed & 7;
    }
    uint32_t read_position() const { return (next * 8 - left) >> 3; }
    // Tops the buffer up to at least 56 bits. Bytes already loaded are
    // loaded again into the same place, which leaves them unchanged.
    void fill(const uint8_t* in) {
        bits |= load_be64(in + next) >> left;
        next += (63 - left) >> 3;
        left |= 56;
    }
    void skip(unsigned n) {
        bits <<= n;
        left -= n;
    }
    unsigned take(unsigned n) { // n from 0 to 15
        unsigned v = unsigned(bits >> 48) >> (16 - n);
        bits <<= n;
        left -= n;
        return v;
    }
    template <class Table>
    unsigned decode(const Table& t) {
        unsigned length;
        unsigned s = decode_lookahead(t, unsigned(bits >> 48), &length);
        bits <<= length;
        left -= length;
        return s;
    }
};

// Most steps of the loop are run in batches that cannot reach any of the
// three tests in front of a step (a refill, a flush, the end of the count):
// a step reads at most 49 bits, so it moves the read position by at most 7
// bytes, and it produces at most 259 bytes. A batch of k steps therefore
// runs without the tests when the first step passes them with room for k - 1
// more; the tests are then made once per batch with the same results.
constexpr uint32_t max_step_bytes_in = 7;
constexpr uint32_t max_step_bytes_out = 259;

void lz_loop(Call& c) {
    Unpacker& u = c.u;
    const uint8_t* const in = c.input;
    uint8_t* const window = c.window;
    const auto& main_table = u.main_table;
    const auto& distance_table = u.distance_table;
    const auto& repeat_table = u.repeat_table;
    // The match history lives in locals while the loop runs: window stores
    // could otherwise alias it and force reloads.
    uint16_t ring[4] = {u.ring[0], u.ring[1], u.ring[2], u.ring[3]};
    uint16_t ring_counter = u.ring_counter;
    uint16_t last_distance = u.last_distance;
    uint16_t last_length = u.last_length;
    uint16_t up = u.unpack_position;
    int32_t remaining = c.remaining;
    BitBuffer b;
    b.load(u, in);
    b.fill(in);

    while (remaining >= 0) {
        if (b.read_position() > refill_before_step) {
            b.store(u);
            refill_second(c);
            b.load(u, in);
            b.fill(in);
        }
        uint32_t unflushed = uint16_t(up - u.write_position);
        if (unflushed > max_unflushed) {
            u.unpack_position = up;
            flush_window(c);
            unflushed = 0;
        }
        uint32_t steps = (refill_before_step - b.read_position()) / max_step_bytes_in;
        uint32_t by_output = (max_unflushed - unflushed) / max_step_bytes_out;
        uint32_t by_count = uint32_t(remaining) / max_step_bytes_out;
        if (by_output < steps) steps = by_output;
        if (by_count < steps) steps = by_count;
        ++steps;

        const uint16_t batch_start = up;
        bool new_tables = false;
        do {
            // At least 11 bits are left between steps (a match tops the
            // buffer up behind itself), so the first lookup does not wait for
            // the fill: the fill only adds bits below those 11.
            unsigned e = main_table.fast[b.bits >> (64 - main_table.fast_bits)];
            b.fill(in);
            // Literals with a code in the lookup table: up to three per fill
            // (3 x 11 bits of the 56).
            if (e - 1 < 256u * 16 - 1) {
                b.skip(e & 15);
                window[up++] = uint8_t(e >> 4);
                if (--steps == 0) break;
                e = main_table.fast[b.bits >> (64 - main_table.fast_bits)];
                if (e - 1 < 256u * 16 - 1) {
                    b.skip(e & 15);
                    window[up++] = uint8_t(e >> 4);
                    if (--steps == 0) break;
                    e = main_table.fast[b.bits >> (64 - main_table.fast_bits)];
                    if (e - 1 < 256u * 16 - 1) {
                        b.skip(e & 15);
                        window[up++] = uint8_t(e >> 4);
                        --steps;
                    }
                }
                continue;
            }
            unsigned s;
            if (e != 0) {
                b.skip(e & 15);
                s = e >> 4;
            } else {
                s = b.decode(main_table);
                if (s < 256) {
                    window[up++] = uint8_t(s);
                    --steps;
                    continue;
                }
            }
            unsigned length;
            uint16_t distance;
            if (s >= 270) {
                unsigned code = s - 270;
                length = length_base[code] + 3 + b.take(length_bits[code]);
                unsigned d = b.decode(distance_table);
                distance = uint16_t(distance_base1[d] + b.take(distance_bits[d]));
                if (distance >= 0x2000) ++length;
            } else if (s >= 261) {
                if (s == new_tables_symbol) {
                    new_tables = true;
                    break;
                }
                unsigned code = s - 261;
                distance = uint16_t(short_base1[code] + b.take(short_bits[code]));
                length = 2;
            } else if (s > 256) {
                distance = ring[(ring_counter - (s - 256)) & 3];
                unsigned r = b.decode(repeat_table);
                length = length_base[r] + 2 + b.take(length_bits[r]);
                if (distance >= 0x2000) ++length;
                if (distance >= 0x101) ++length;
            } else {
                length = last_length;
                distance = last_distance;
                if (length == 0 && !charge_idle(c, idle_cost_empty_match)) break;
            }
            ring[ring_counter & 3] = distance;
            ++ring_counter;
            last_distance = distance;
            last_length = uint16_t(length);
            copy_match(window, up, distance, length);
            up = uint16_t(up + length);
            b.fill(in);
            --steps;
        } while (steps != 0);
        // A batch produces at most 65,266 bytes, so the 16-bit difference is exact.
        remaining -= int32_t(uint16_t(up - batch_start));

        if (new_tables || c.stopped) {
            b.store(u);
            u.unpack_position = up;
            c.remaining = remaining;
            for (int i = 0; i < 4; ++i) u.ring[i] = ring[i];
            u.ring_counter = ring_counter;
            u.last_distance = last_distance;
            u.last_length = last_length;
            if (c.stopped) return;
            if (!charge_idle(c, idle_cost_header)) return;
            read_tables(c);
            if (u.audio) return;
            b.load(u, in);
            b.fill(in);
        }
    }
    b.store(u);
    u.unpack_position = up;
    c.remaining = remaining;
    for (int i = 0; i < 4; ++i) u.ring[i] = ring[i];
    u.ring_counter = ring_counter;
    u.last_distance = last_distance;
    u.last_length = last_length;
}

// A table header placed right behind the item's last symbol belongs to the
// next item of a solid group: read it now, so that item starts with it.
void read_last_tables(Call& c) {
    Unpacker& u = c.u;
    if (u.read_position + 5 > u.fill_level) return;
    unsigned s;
    if (u.audio) {
        s = decode_symbol(u, c.input, u.audio_tables[u.current_channel & 3]);
        if (s != audio_new_tables_symbol) return;
    } else {
        s = decode_symbol(u, c.input, u.main_table);
        if (s != new_tables_symbol) return;
    }
    read_tables(c);
}

void full_reset(Unpacker& u, uint8_t* window) {
    u.current_channel = 0;
    u.channel_delta = 0;
    std::memset(u.channels, 0, sizeof u.channels);
    std::memset(u.ring, 0, sizeof u.ring);
    u.ring_counter = 0;
    u.last_length = 0;
    u.last_distance = 0;
    std::memset(window, 0, unpack_window_size);
    std::memset(u.previous_lengths, 0, sizeof u.previous_lengths);
    u.unpack_position = 0;
    u.write_position = 0;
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

// For a lookahead whose first fast_bits bits are p, the search finds the same
// k for every value of the remaining bits whenever that k is at most
// fast_bits: each limit is a multiple of 2^(16 - k) for its own k (or the
// clamp 65,535, above every even look-ahead), and the symbol index depends
// only on the first k bits. Those prefixes get their result stored; longer
// codes keep 0 and are searched.
void build_fast_lookup(const DecodeLimits& t, const uint16_t* symbols, uint16_t* fast,
                       unsigned fast_bits) {
    unsigned k = 1;
    const unsigned entries = 1u << fast_bits;
    for (unsigned p = 0; p < entries; ++p) {
        unsigned v = p << (16 - fast_bits);
        while (k < 15 && !(v < t.limits[k])) ++k;
        if (k > fast_bits) {
            for (; p < entries; ++p) fast[p] = 0; // k only grows from here
            break;
        }
        unsigned i = uint16_t(t.positions[k] + (uint16_t(v - t.limits[k - 1]) >> (16 - k)));
        if (i >= t.symbol_count) i = 0;
        fast[p] = uint16_t((symbols[i] << 4) | k);
    }
}

// ---- the call -------------------------------------------------------------------

void unpack_file(Unpacker* u, uint8_t* window, uint8_t* input, bool solid, int32_t bytes_to_produce,
                 const UnpackIo& io) {
    // The count is one less than the bytes asked for, in 32-bit arithmetic
    // that wraps the way the format's decoder does.
    Call c{*u, window, input, io, int32_t(uint32_t(bytes_to_produce) - 1u), 0, false};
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
