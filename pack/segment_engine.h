// segment_engine.h - parallel packing of a run of items: their bytes cut into
// segments, the segments packed on the workers, the bits joined back into
// each item's packed data.
//
// The caller feeds the items one after another and names, for each, the bit
// writer its packed data goes into; it hears of every part once it is
// joined, with the part's input bytes, and of every segment joined whole,
// and may stop the run from there. What an item's data becomes depends on
// nothing but the bytes fed, the options and which items continue the
// stream of the items before them: never on the number of workers or on
// which worker packed what, so the archive is the same for every count.
// Memory holds at most two segments per worker in flight, whatever the size
// of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "pack/bit_writer.h"
#include "pack/pack.h"
#include "pack/workers.h"

namespace zok::pack {

// A run of one item's bytes, its bits now joined.
struct JoinedPart {
    size_t item = 0;                // the caller's number of the item
    bool starts_item = false;       // the part holds the item's first bytes
    bool ends_item = false;         // and its last: its data is complete, padded to a byte
    const uint8_t* bytes = nullptr; // the part's input bytes, valid during the call
    size_t size = 0;
};

// Where the joined bits go, and who is told.
struct SegmentSink {
    // The bit writer of an item's packed data, the same from its first part
    // to its last.
    BitWriter* (*item_bits)(void* context, size_t item) = nullptr;
    // Told of each part once its bits are joined; false stops the run.
    bool (*part_joined)(void* context, const JoinedPart& part) = nullptr;
    // Told once all parts of a segment are joined; false stops the run.
    bool (*segment_joined)(void* context) = nullptr;
    void* context = nullptr;
};

struct SegmentEngine {
    PackOptions options;
    SegmentSink sink;
    PackingWorkers workers;
    size_t max_in_flight = 2;

    // The item being fed.
    size_t item = 0;
    bool item_continues = false; // it goes on in the stream of the items before
    uint64_t item_fed = 0;       // its bytes fed so far

    std::unique_ptr<SegmentJob> filling;
    std::deque<std::unique_ptr<SegmentJob>> in_flight; // in the order they were cut
    std::vector<std::unique_ptr<SegmentJob>> spare;
    // Of the last segment joined: its tables' new-tables symbol, and the
    // state an audio stream goes on from.
    uint32_t join_code = 0;
    int join_length = 0;
    std::unique_ptr<StreamState> last_end{new StreamState()};
};

// Starts the engine with count workers (1: no thread, segments are packed
// on the caller's thread as they are handed out).
void segments_start(SegmentEngine* e, const PackOptions& options, int count, const SegmentSink& sink);

// Begins the next item, the caller's number item. With continues_stream it
// goes on in the stream of the items fed before it (a solid group), else it
// starts a stream of its own.
void segments_begin_item(SegmentEngine* e, size_t item, bool continues_stream);

// Feeds the next size bytes of the item. False when the sink stopped the run.
bool segments_add(SegmentEngine* e, const uint8_t* bytes, size_t size);

// Ends the item. One that was fed no bytes has no parts: the sink hears
// nothing of it.
void segments_end_item(SegmentEngine* e);

// Hands out the last segment and joins every segment still in flight.
// False when the sink stopped the run.
bool segments_finish(SegmentEngine* e);

// Ends the workers; segments not yet joined are dropped. For every end of a
// run, stopped or finished.
void segments_stop(SegmentEngine* e);

} // namespace zok::pack
