// memory.cpp - the Windows heap needs no settings for many threads: its
// low-fragmentation heap is the default.
#include "platform/memory.h"

namespace platform {

void prefer_reusing_heap_memory() {}

} // namespace platform
