// add_entries.h - the inputs of a new archive made into its entries: each
// file read once, packed through the segment engine, written in order.
//
// The inputs are read one after another; their bytes are packed in parallel
// by pack/'s segment engine and joined, entry by entry, into a spool
// (spool.h), and each entry goes out as soon as it and every entry before it
// are complete. Memory holds a few segments per worker and at most one
// spool's memory part, whatever the size of the input; the archive's bytes
// do not depend on the number of workers. Nothing here prints: progress is
// told to a callback, a failure comes back in the output's Failure.
#pragma once

#include <string>
#include <vector>

#include "write/collect.h"
#include "write/volumes.h"
#include "write/writer.h"

namespace zok::write {

// The largest entry the format's readers can take: sizes are signed 32-bit.
constexpr uint64_t longest_entry = 0x7FFFFFFF;

struct AddSettings {
    int level = 0;          // 0: store; 1 to 5: pack
    bool audio = false;     // try audio mode (packed in order, not in parallel)
    bool solid = false;
    std::string password;   // empty: not enciphered
    int workers = 1;        // packing threads (1: none besides the main one)
    // A stored entry of a plain archive goes from its file straight into the
    // archive, its header patched behind it.
    bool copy_stored = false;
    // Told of each input as it is begun (bytes 0) and of the bytes read
    // from it as they come, for a progress display; null: nobody listens.
    void (*reading)(void* context, const InputEntry& input, size_t bytes) = nullptr;
    void* reading_context = nullptr;
};

// The entry header's fields for an input: name, DOS attributes, time and
// the Unix mode, method stored.
Entry entry_for_input(const InputEntry& input);

// Adds every input to out, in order. False, with out->failure set, when the
// run must stop; out is then the caller's to abandon.
bool add_entries(const AddSettings& settings, const std::vector<InputEntry>& inputs,
                 OutputSet* out);

} // namespace zok::write
