// entry_data.h - turns a file's contents into the bytes an entry stores:
// packed or stored, padded and enciphered when a password is set, with the
// point behind which a volume boundary may not fall.
//
// The Packer lives across entries because a solid archive continues one
// stream from entry to entry; for the same reason the decompressor that
// measures what a reader will ask for (only needed for volume sets) keeps its
// state across entries too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "tools/zok/request_span.h"
#include "tools/zok/volumes.h"

namespace zok {

struct EntrySettings {
    int level = 0;          // 0: store; 1 to 5: pack
    bool audio = false;
    bool solid = false;
    std::string password;   // empty: not enciphered
    bool measure_span = false; // find the split limit (volume sets)
};

struct EntryPacking {
    std::unique_ptr<pack::Packer> packer{new pack::Packer()};
    bool stream_started = false; // a packed stream runs in a solid archive
    RequestSpan span;
};

// Fills out for entry with the file contents data. In an archive that is not
// solid, data that packing would not shrink is stored. Directories and empty
// files carry no data and are never enciphered. False (with a message) only
// when the packed data fails the check of being unpacked again.
bool prepare_entry(EntryPacking* p, const EntrySettings& settings, const Entry& entry,
                   const std::vector<uint8_t>& data, EntryData* out, std::string* message);

} // namespace zok
