// unpack.h - the decompressor: canonical Huffman codes driving LZ77 over a
// 64 KiB sliding window, with an audio mode that predicts bytes instead.
//
// All state lives in one Unpacker record of fixed-size tables, so a program
// keeps a single instance (usually static) and solid groups continue one
// stream across calls. The window and the input buffer belong to the caller
// and are lent for every call; the decompressor allocates nothing. Input and
// output go through two callbacks, so the same code serves files, comments
// and the authenticity record, enciphered or not, over volume changes.
//
// The window is flat: bytes are unpacked behind the 64 KiB of history a
// match may reach, and when the caller's window is full the history moves
// to its front. So no copy ever wraps, and a match may write a little past
// its end, onto bytes not produced yet. The caller chooses the window's
// size (at least unpack_window_min); a larger one moves the history less
// often.
//
// Every decode table carries, besides the limits a 16-bit binary search
// walks, a small lookup table indexed by the first bits of the stream. It is
// derived from the limits and yields exactly what the search would (step by
// step the same symbol and code length, also for incomplete or
// over-subscribed codes); codes longer than its index fall back to the
// search. The three tables of LZ mode hold prepared steps instead of symbols
// (what kind of symbol, how many bits it takes with its extra field, and the
// number to add to those bits), so the main loop decodes a length or a
// distance with one lookup, one shift and one addition.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/stream_layout.h"

namespace zok {

// The window the caller lends holds the 65,536 bytes of history a match may
// reach, room behind them to unpack into, and the room of one step: its
// bytes and the up to 62 the match copy writes past them.
constexpr size_t unpack_history = window_size;
constexpr size_t unpack_step_room = max_match_length + 64;
// The smallest window: room for 64 KiB behind the history, so that a new
// stream of up to 65,536 bytes (a comment, an authenticity record) lies
// whole in the window, at unpack_start, and reaches the sink in one piece.
constexpr size_t unpack_window_min = 2 * unpack_history + unpack_step_room;
// Where a new stream's first byte lands: behind a history of zeros, which
// is what a match reaching in front of the stream's start copies.
constexpr size_t unpack_start = unpack_history;
// What the programs lend (reader.h's Workspace): 1 MiB, which moves the
// history once per 960 KiB.
constexpr size_t unpack_window_size = 16 * unpack_history;
// 8,192 bytes of packed data plus 32 bytes of slack that keep the bit input's
// look-ahead inside the buffer.
constexpr size_t unpack_input_size = 8224;

struct UnpackIo {
    // Delivers up to count bytes of packed data at destination and returns
    // how many it delivered; 0 means nothing more is available.
    size_t (*read_packed)(void* context, uint8_t* destination, size_t count);
    // Receives a contiguous piece of the window (count may be 0).
    void (*write_unpacked)(void* context, const uint8_t* data, size_t count);
    void* context;
};

// ---- decode tables ----------------------------------------------------------

// The part of a decode table the binary search works on.
struct DecodeLimits {
    uint16_t symbol_count;
    uint16_t limits[16];    // limits[k]: look-aheads below it start with a code of <= k bits
    uint16_t positions[16]; // positions[k]: index in symbols of the first code of k bits
};

// A decode table for an alphabet of up to Capacity symbols. fast[] is
// indexed by the next FastBits bits of the stream; an entry holds
// (symbol << 4) | code length, or 0 when the code is longer than FastBits.
template <unsigned Capacity, unsigned FastBits>
struct DecodeTable : DecodeLimits {
    static constexpr unsigned capacity = Capacity;
    static constexpr unsigned fast_bits = FastBits;
    uint16_t symbols[Capacity];
    uint16_t fast[1u << FastBits];
};

// Builds table from n code lengths (each 0 to 15, 0 = no code; n <= Capacity).
// Positions of symbols that the lengths leave unfilled (an incomplete code)
// yield the first entry, as positions at or beyond n do; a table without any
// code yields symbol 0.
void build_decode_limits(const uint8_t* lengths, unsigned n, DecodeLimits& limits,
                         uint16_t* symbols, unsigned capacity);
void build_fast_lookup(const DecodeLimits& limits, const uint16_t* symbols, uint16_t* fast,
                       unsigned fast_bits);

// A decode table of LZ mode: the limits and symbols of a DecodeTable, and a
// lookup table of prepared steps (see unpack.cpp) indexed by the next
// FastBits bits; entry 0 means the code is longer and is searched.
template <unsigned Capacity, unsigned FastBits>
struct LzDecodeTable : DecodeLimits {
    static constexpr unsigned capacity = Capacity;
    static constexpr unsigned fast_bits = FastBits;
    uint16_t symbols[Capacity];
    uint32_t steps[1u << FastBits];
};

// The limits and symbols of an LZ decode table whose lookup table lies
// elsewhere (match_steps).
template <unsigned Capacity>
struct LzCodes : DecodeLimits {
    static constexpr unsigned capacity = Capacity;
    uint16_t symbols[Capacity];
};

template <unsigned Capacity, unsigned FastBits>
void build_decode_table(const uint8_t* lengths, unsigned n, DecodeTable<Capacity, FastBits>& t) {
    build_decode_limits(lengths, n, t, t.symbols, Capacity);
    build_fast_lookup(t, t.symbols, t.fast, FastBits);
}

// Decodes one symbol from a 16-bit look-ahead (first stream bit in bit 15)
// by the binary search over the limits. Sets *length to the code length.
unsigned decode_by_search(const DecodeLimits& t, const uint16_t* symbols, unsigned lookahead,
                          unsigned* length);

template <unsigned Capacity, unsigned FastBits>
inline unsigned decode_lookahead(const DecodeTable<Capacity, FastBits>& t, unsigned lookahead,
                                 unsigned* length) {
    unsigned e = t.fast[lookahead >> (16 - FastBits)];
    if (e != 0) {
        *length = e & 15;
        return e >> 4;
    }
    return decode_by_search(t, t.symbols, lookahead, length);
}

// ---- the decompressor state ---------------------------------------------------
//
// The alphabets and the table header's size are the stream's layout
// (archive/stream_layout.h).

struct AudioChannelState {
    int16_t weight1, weight2, weight3, weight4, weight5;
    int16_t delta1, delta2, delta3, delta4;
    int16_t last_delta;
    uint16_t error_sum[11];
    uint16_t byte_count;
    uint8_t last_byte;
};

struct Unpacker {
    // Bit input over the caller's input buffer.
    uint32_t read_position; // byte index of the current byte
    uint32_t bit_position;  // bits of that byte already consumed (0 to 7)
    uint32_t fill_level;

    // Output into the caller's window: where the next byte goes, and the
    // first byte not yet handed to write_unpacked.
    uint32_t unpack_position;
    uint32_t write_position;

    // Match history: the distances of the last four matches, 16 bits each,
    // the latest in the low bits (a new one shifts the others up, and the
    // one n places back is a shift away), and the last match's length.
    uint64_t recent_distances;
    uint16_t last_length;

    // Table headers.
    uint8_t previous_lengths[table_lengths_size];
    bool audio;
    uint8_t channel_count; // 1 to 4
    uint8_t current_channel;

    int16_t channel_delta;
    AudioChannelState channels[max_audio_channels];

    DecodeTable<length_code_symbols, 7> length_code_table;
    LzDecodeTable<main_symbols, 11> main_table;
    // The codes behind a long match (distance codes) and behind a stored
    // distance (repeat codes), whose lookup tables of 10 bits lie side by
    // side in match_steps, so that the loop picks one by arithmetic.
    LzCodes<distance_symbols> distance_codes;
    LzCodes<repeat_symbols> repeat_codes;
    uint32_t match_steps[2 << 10];
    DecodeTable<audio_symbols, 10> audio_tables[max_audio_channels];
};

// Audio mode's predictor: turns the coded difference s (0 to 255) of the
// current channel into the output byte and adapts that channel's state.
uint8_t decode_audio_byte(Unpacker& u, unsigned s);

// Unpacks bytes_to_produce bytes into window (window_size bytes, at least
// unpack_window_min) using input (unpack_input_size bytes) as its input
// buffer. solid false starts a new stream, whose bytes begin at window +
// unpack_start; true continues the stream of the previous call on u, which
// must lend the same window. Takes untrusted packed data: corrupt input
// gives wrong bytes, never an access outside window, input or *u. *u starts
// zeroed (static storage or value-initialised); after that it only changes
// through these calls. Every produced byte has gone to io.write_unpacked on
// return; the pieces point into the window.
void unpack_file(Unpacker* u, uint8_t* window, size_t window_size, uint8_t* input, bool solid,
                 int32_t bytes_to_produce, const UnpackIo& io);

} // namespace zok
