// request_span.cpp - runs the decompressor over packed data with an input
// callback that serves the bytes as a reader's would (whole requests, fewer
// only at the end of the data) and counts what it delivered.
#include "tools/zok/request_span.h"

#include "archive/crc32.h"

namespace zok {
namespace {

struct Counter {
    const uint8_t* data;
    size_t size;
    size_t delivered;
    uint32_t crc;
};

size_t serve(void* context, uint8_t* destination, size_t count) {
    Counter* c = static_cast<Counter*>(context);
    size_t n = c->size - c->delivered;
    if (n > count) n = count;
    for (size_t i = 0; i < n; ++i) destination[i] = c->data[c->delivered + i];
    c->delivered += n;
    return n;
}

void take(void* context, const uint8_t* data, size_t count) {
    Counter* c = static_cast<Counter*>(context);
    c->crc = crc32_update(c->crc, data, count);
}

} // namespace

SpanResult measure_request_span(RequestSpan* span, const uint8_t* packed, size_t size, bool solid,
                                uint32_t unpacked_size) {
    Counter counter{packed, size, 0, 0xFFFFFFFFu};
    UnpackIo io = {serve, take, &counter};
    uint8_t* window = span->work.data();
    unpack_file(span->unpacker.get(), window, window + unpack_window_size, solid,
                int32_t(unpacked_size), io);
    SpanResult r;
    r.requested = uint32_t(counter.delivered);
    r.crc = ~counter.crc;
    return r;
}

} // namespace zok
