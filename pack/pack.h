// pack.h - the compressor: turns the data of archive entries into packed streams.
//
// A Packer mirrors the state the decoder keeps between the entries of a
// solid group: the last 64 KiB of data, the tables in effect, the code
// lengths the next table header is delta-coded against, the match history
// and the audio predictors. Packing an entry without `solid` starts a new
// stream, as the decoder's full reset does; with `solid` the entry continues
// the stream of the entries packed before it.
//
// Each entry's packed data ends right behind its last symbol (padded to a
// byte), so the decoder's look for a table header after the last symbol
// never finds one: tables for the next entry of a solid group are sent at
// the start of that entry instead, which the decoder reads the same way
// whatever the packed size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pack/audio_encode.h"
#include "pack/match_finder.h"
#include "pack/parse.h"
#include "pack/stream_codes.h"

namespace zok::pack {

constexpr int pack_level_min = 1;
constexpr int pack_level_max = 5;
constexpr int pack_level_default = 3;

// The method byte of an entry packed at a level ("1".."5").
inline uint8_t pack_method_byte(int level) { return uint8_t('0' + level); }

struct PackOptions {
    int level = pack_level_default; // 1 fastest .. 5 smallest
    bool audio = false;             // try audio mode on each block
    // Let arbitrary bytes follow the packed data (padding of a cipher block):
    // the stream then ends with one more symbol that is not the
    // new-tables symbol, which is what the decoder reads behind the last
    // symbol when bytes follow.
    bool guard_tail = false;
};

// The tables in effect and what the next header is delta-coded against.
struct StreamTables {
    bool audio = false;
    int channels = 1;
    int size = 0; // table size of the last header: 374, or 257 per channel
    uint8_t lengths[table_lengths_size] = {0};
    uint16_t codes[table_lengths_size] = {0};
};

// What packing carries from one point of a stream to the next: the decoder's
// state as far as the packer knows it, and the parser's prices.
struct StreamState {
    bool started = false; // a table header went out since the last full reset
    StreamTables tables;
    uint8_t prev_lengths[table_lengths_size] = {0}; // what the decoder keeps
    // How many of them a delta-coded header may build on. None after a full
    // reset: they are all zero then, so the plain form says the same.
    int prev_size = 0;
    MatchHistory history;
    AudioPredictor audio;
    int channel = 0; // the decoder's current audio channel
    LzPrices prices; // near-optimal parsing: from the window parsed last
};

struct Packer : StreamState {
    std::vector<uint8_t> window; // pack_item: the last (up to) 65,536 bytes of the stream

    // Scratch kept between calls so large buffers are allocated once.
    MatchFinder finder;
    OptimalParser optimal;
    std::vector<uint8_t> buffer;
    std::vector<Token> tokens;
};

// Packs size bytes of data as the next item and appends its packed data to
// out. solid false starts a new stream; solid true continues the stream of
// the items packed before (it needs an earlier item since the last start).
// Returns false only when solid is asked without a stream to continue.
bool pack_item(Packer* p, const uint8_t* data, size_t size, bool solid, const PackOptions& options,
               std::vector<uint8_t>* out);

// ---- segments ---------------------------------------------------------------
//
// A large job is cut into segments that are packed apart, in any order and
// on any thread, and whose bits are then joined into the streams the
// decoder reads. A segment is up to segment_bytes of the input, behind the
// history that precedes it in its stream (up to 65,536 bytes), in parts of
// one item each. Packed on its own (begin_independent_segment), a segment
// uses no state it has not established itself: matches may reach into the
// history, but the decoder's distance ring and tables at its start are
// taken as unknown, so its first block always brings a table header, and
// the joiner puts the new-tables symbol of the tables in effect in front of
// it (join_symbol). Audio mode cannot start on its own, since its
// predictors carry every byte before: an audio stream's segments are packed
// in order, each from the state the one before left.

// 512 KiB: a text of a dozen MiB gives two dozen segments, enough to keep
// the processors of a machine busy to the end; the 64 KiB of history each
// one inserts again cost about 1 % more time than segments twice as long.
constexpr size_t segment_bytes = size_t(1) << 19;
constexpr size_t segment_history_bytes = window_size;

// A run of one item's bytes inside a segment.
struct SegmentPart {
    uint32_t size = 0;
    bool new_stream = false;  // the item starts here and begins a new stream (full reset)
    bool starts_item = false; // the item's first bytes (also set with new_stream)
    bool ends_item = false;   // the item's last bytes: its data ends on a byte boundary behind them
};

struct SegmentInput {
    const uint8_t* data = nullptr; // the history, then the parts' bytes in order
    size_t history = 0;            // bytes of history in front; 0 when the first part starts a new stream
    const SegmentPart* parts = nullptr;
    size_t part_count = 0;
};

// Where a part's bits lie in SegmentOutput::bytes: [begin, end). The
// joiner pads an item's data to a byte behind its last part.
struct PartBits {
    uint64_t begin = 0;
    uint64_t end = 0;
};

struct SegmentOutput {
    std::vector<uint8_t> bytes; // the parts' bits in order, each part of an item from a byte boundary
    std::vector<PartBits> parts;
};

// Sets p up for a segment packed on its own, from the middle of a stream.
void begin_independent_segment(Packer* p);

// Packs the segment from the state in p (left by the segment before in the
// stream, or set by begin_independent_segment) and leaves the state at its
// end there. out is replaced.
void pack_segment(Packer* p, const SegmentInput& in, const PackOptions& options,
                  SegmentOutput* out);

// The code of the new-tables symbol in the tables of state (value, length):
// what a joiner puts in front of an independent segment that continues the
// stream state ended.
void join_symbol(const StreamState& state, uint32_t* code, int* length);

} // namespace zok::pack
