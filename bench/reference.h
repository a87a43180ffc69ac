// reference.h - the yardsticks' calls the benchmark programs share: a raw
// deflate stream (no zlib or gzip wrapper) made by zlib.
#pragma once

#include <cstring>

#include <zlib.h>

#include "bench/measure.h"

namespace bench {

// Packs in with zlib at level into a raw deflate stream in out; false when
// zlib fails.
inline bool zlib_deflate(const Bytes& in, int level, Bytes* out) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out->resize(deflateBound(&z, uLong(in.size())));
    z.next_in = const_cast<Bytes::value_type*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out->data();
    z.avail_out = uInt(out->size());
    int status = deflate(&z, Z_FINISH);
    out->resize(z.total_out);
    deflateEnd(&z);
    return status == Z_STREAM_END;
}

} // namespace bench
