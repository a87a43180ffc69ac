// fuzz_unpack.cpp - libFuzzer target: arbitrary bytes as packed streams for
// several unpack_file calls in a row on one decompressor.
//
// The first bytes choose the calls: how many, solid or not, how many bytes
// each asks for and how much input each gets, and how many bytes read_packed
// hands out per request (short deliveries leave stale bytes in the input
// buffer, which the decoder must survive). Beyond crashes and hangs it checks
// what callers rely on: the callbacks only ever see ranges inside the input
// buffer and the window with the request sizes of the format, pieces follow
// one another up to the unpack position (starting again behind the history
// when it moved to the window's front), a new stream of at most 65,536 bytes
// lies whole in the window, and the smallest window, whose history moves
// most often, gives the same bytes as the programs' large one.
//
// Run it with -max_len=65536: the decoder refills its 8,192-byte input
// buffer a second time only behind 8,160 bytes of one call's stream, and
// the seeds (fuzz/make_seeds.sh) are streams of 25 to 40 KB that do.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/unpack.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

uint8_t window[zok::unpack_window_min];
uint8_t input[zok::unpack_input_size];
uint8_t large_window[zok::unpack_window_size];
uint8_t large_input[zok::unpack_input_size];

struct Feed {
    const uint8_t* data;
    size_t size;
    size_t at;
    size_t per_request; // 0: as much as asked
    // Sink bookkeeping.
    std::vector<uint8_t> out;
    size_t next_position;
};

size_t feed_read(void* context, uint8_t* destination, size_t count) {
    auto* f = static_cast<Feed*>(context);
    require((destination >= input && destination + count <= input + sizeof input) ||
            (destination >= large_input && destination + count <= large_input + sizeof large_input));
    require(count == 8192 || count == 8160);
    size_t n = f->size - f->at;
    if (n > count) n = count;
    if (f->per_request != 0 && n > f->per_request) n = f->per_request;
    std::memcpy(destination, f->data + f->at, n);
    f->at += n;
    return n;
}

void feed_write(void* context, const uint8_t* data, size_t count) {
    auto* f = static_cast<Feed*>(context);
    require(data >= window && data + count <= window + sizeof window);
    require(count == 0 || size_t(data - window) == f->next_position ||
            size_t(data - window) == zok::unpack_start);
    if (count > 0) f->next_position = size_t(data - window) + count;
    f->out.insert(f->out.end(), data, data + count);
}

void large_write(void* context, const uint8_t* data, size_t count) {
    auto* f = static_cast<Feed*>(context);
    require(data >= large_window && data + count <= large_window + sizeof large_window);
    f->out.insert(f->out.end(), data, data + count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::unique_ptr<zok::Unpacker> u(new zok::Unpacker());
    std::unique_ptr<zok::Unpacker> large(new zok::Unpacker());
    std::memset(window, 0, sizeof window);
    std::memset(input, 0, sizeof input);
    std::memset(large_input, 0, sizeof large_input);

    const unsigned calls = 1 + data[0] % 4;
    size_t at = 1;
    size_t position = 0; // where the next call's first byte goes (solid calls)
    for (unsigned call = 0; call < calls && at + 5 <= size; ++call) {
        const uint8_t* p = data + at;
        at += 5;
        bool solid = call > 0 && (p[0] & 1) != 0;
        // Mostly small counts (fast runs); some up to 2^18 bytes, so that
        // mid-stream flushes and moves of the history occur too.
        int32_t count = int32_t((p[0] >> 1) | (p[1] << 7) | ((p[2] & 0x7F) << 15));
        count &= (p[2] & 0xE0) == 0xE0 ? 0x3FFFF : 0xFFF;
        size_t per_request = (p[3] & 0x80) ? size_t(p[3] & 0x7F) * 64 + 1 : 0;
        size_t slice = calls == call + 1 ? size - at : size_t(p[4]) * 64;
        if (slice > size - at) slice = size - at;

        Feed f{data + at, slice, 0, per_request, {}, solid ? position : zok::unpack_start};
        zok::UnpackIo io{feed_read, feed_write, &f};
        zok::unpack_file(u.get(), window, sizeof window, input, solid, count, io);

        // The same call on a decompressor of its own over the large window.
        Feed g{data + at, slice, 0, per_request, {}, 0};
        zok::UnpackIo large_io{feed_read, large_write, &g};
        zok::unpack_file(large.get(), large_window, sizeof large_window, large_input, solid, count,
                         large_io);
        at += slice;

        require(u->read_position < zok::unpack_input_size);
        require(f.next_position == u->unpack_position);
        require(u->write_position == u->unpack_position);
        require(g.out == f.out);
        position = u->unpack_position;
        if (!solid && f.out.size() <= zok::unpack_history)
            require(f.out.empty() ||
                    std::memcmp(f.out.data(), window + zok::unpack_start, f.out.size()) == 0);
    }
    return 0;
}
