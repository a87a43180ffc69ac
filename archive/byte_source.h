// byte_source.h - what the archive reader reads from: bytes at a position.
//
// The format core knows no operating system, so it reads through this small
// record: a file source lives in platform/ (platform/file_source.h), a
// memory source here, for tests and fuzzers that hold an archive in a
// buffer. Every read names its position, so nested reads (an authenticity
// check in the middle of an entry) never disturb one another, and a source
// needs no file position of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zok {

struct ByteSource {
    // Reads up to size bytes at position until size bytes are in or the
    // source ends; *got says how many came. False when the read failed
    // (*got then holds what came before the failure).
    bool (*read_at)(void* context, uint64_t position, void* buffer, size_t size, size_t* got);
    // The size of the source in bytes; false when it cannot be told.
    bool (*size)(void* context, uint64_t* size);
    void* context;
};

// Bytes held in memory. The record must outlive the source made from it.
struct MemoryBytes {
    const uint8_t* data;
    size_t size;
};

ByteSource memory_source(const MemoryBytes* bytes);

} // namespace zok
