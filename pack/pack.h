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
    uint8_t lengths[max_table_size] = {0};
    uint16_t codes[max_table_size] = {0};
};

struct Packer {
    bool started = false; // a table header went out since the last full reset
    StreamTables tables;
    uint8_t prev_lengths[max_table_size] = {0}; // what the decoder keeps
    int prev_size = max_table_size;            // how many of them are defined
    MatchHistory history;
    AudioPredictor audio;
    int channel = 0; // the decoder's current audio channel
    std::vector<uint8_t> window; // the last (up to) 65,536 bytes of the stream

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

} // namespace zok::pack
