// memory.h - how the heap serves a program that allocates on many threads.
#pragma once

namespace platform {

// Asks the C library's allocator to serve large blocks from its heaps, to
// grow a heap in large steps and to keep freed memory for reuse instead of
// handing it back. Each change to the process's mappings (a block mapped or
// unmapped on its own, a heap grown or trimmed) holds up the page faults of
// every other thread for a while; a program that packs on many threads
// allocates and frees megabytes per segment, and the mapping changes cost
// it a noticeable part of its wall time. Call it once, before the threads
// start. Where the allocator has no such settings it does nothing.
void prefer_reusing_heap_memory();

} // namespace platform
