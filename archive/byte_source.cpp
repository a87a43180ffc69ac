// byte_source.cpp - the memory source: reads are copies, bounded by the
// buffer's size, and never fail.
#include "archive/byte_source.h"

#include <cstring>

namespace zok {

namespace {

bool memory_read_at(void* context, uint64_t position, void* buffer, size_t size, size_t* got) {
    const MemoryBytes& m = *static_cast<const MemoryBytes*>(context);
    size_t n = 0;
    if (position < m.size) {
        n = m.size - size_t(position);
        if (n > size) n = size;
        std::memcpy(buffer, m.data + position, n);
    }
    *got = n;
    return true;
}

bool memory_size(void* context, uint64_t* size) {
    *size = static_cast<const MemoryBytes*>(context)->size;
    return true;
}

} // namespace

ByteSource memory_source(const MemoryBytes* bytes) {
    return {memory_read_at, memory_size, const_cast<MemoryBytes*>(bytes)};
}

} // namespace zok
