// memory.cpp - allocator settings for programs that allocate on many threads.
//
// glibc maps every block above its mmap threshold on its own and unmaps it
// when it is freed, grows its heaps a little at a time and trims them when
// their top is free; each of these changes the address space under a lock
// that page faults of the other threads then wait for. The settings below
// keep those changes to a few: blocks up to 32 MiB (the largest threshold
// glibc takes) come from the heaps, which grow 64 MiB at a time (address
// space only: pages are touched as they are used) and are not trimmed. Freed memory is reused by the next
// allocations, so the peak resident size stays what the program holds at
// its fullest.
#include "platform/memory.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void prefer_reusing_heap_memory() {
#if defined(__GLIBC__)
    constexpr int mib = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, 32 * mib);
    mallopt(M_TRIM_THRESHOLD, 256 * mib);
    mallopt(M_TOP_PAD, 64 * mib);
#endif
}

} // namespace platform
