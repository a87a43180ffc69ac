// bench_unpack.cpp - output speed of zok's decompressor with its checksum
// against zlib's inflate and libdeflate's decompressor with theirs, and the
// speed of crc32_update against the CRC-32 of both libraries.
//
// Each file is packed once at zok's default level, and once by zlib at level
// 6 as a raw deflate stream that both zlib and libdeflate then decode, so
// every decoder produces the same bytes. zok's decoder runs as the programs
// run it in test mode: in the Workspace they lend it (a 1 MiB window and the
// 8 KiB input buffer), the packed data is served from memory in the pieces
// the decoder asks for, and the sink only runs crc32_update. zlib inflates
// into a 64 KiB buffer that is checksummed after each call, as a streaming
// extractor with the same window would, and also once into a buffer of the
// whole output (its best case); libdeflate only knows the whole-buffer way.
// The figures are output bytes per second, medians of interleaved rounds.
//
// The CRC part times the whole file in memory through crc32_update, zlib's
// crc32, libdeflate's crc32 and the one-byte table loop the format defines
// (the yardstick the wider tables of crc32_update have to beat).
//
// Not a test: it reports, and fails only when a decoder or a checksum gives a
// value that differs from the others. Its last lines ("RESULT key ours peer",
// MB/s) are what bench/run.sh puts in its table.
//
// Usage: bench_unpack [-r ROUNDS] FILE...   The first file is taken as the
// text corpus.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "archive/crc32.h"
#include "archive/reader.h"
#include "archive/unpack.h"
#include "bench/measure.h"
#include "bench/reference.h"
#include "pack/pack.h"

namespace {

using bench::Bytes;

constexpr size_t zlib_chunk_size = 65536;

// ---- the decoders -------------------------------------------------------------

struct ZokSource {
    const uint8_t* packed;
    size_t size;
    size_t position;
    uint32_t crc;
    size_t produced;
};

size_t zok_read_packed(void* context, uint8_t* destination, size_t count) {
    ZokSource& s = *static_cast<ZokSource*>(context);
    size_t n = std::min(count, s.size - s.position);
    std::memcpy(destination, s.packed + s.position, n);
    s.position += n;
    return n;
}

void zok_write_unpacked(void* context, const uint8_t* data, size_t count) {
    ZokSource& s = *static_cast<ZokSource*>(context);
    s.crc = zok::crc32_update(s.crc, data, count);
    s.produced += count;
}

struct Decoders {
    std::unique_ptr<zok::Workspace> work{new zok::Workspace()};
    z_stream inflater;
    Bytes chunk = Bytes(zlib_chunk_size);
    Bytes whole; // the size of the largest file
    libdeflate_decompressor* decompressor = nullptr;
};

// What one run produced: its byte count and the CRC-32 of those bytes.
struct Output {
    size_t size = 0;
    uint32_t crc = 0;
};

Output run_zok(Decoders& d, const Bytes& packed, size_t size) {
    ZokSource s = {packed.data(), packed.size(), 0, 0xFFFFFFFFu, 0};
    zok::UnpackIo io = {zok_read_packed, zok_write_unpacked, &s};
    zok::Workspace& w = *d.work;
    zok::unpack_file(&w.unpacker, w.window, sizeof w.window, w.input, false, int32_t(size), io);
    return {s.produced, ~s.crc};
}

Output run_zlib_chunks(Decoders& d, const Bytes& packed) {
    z_stream& z = d.inflater;
    inflateReset(&z);
    z.next_in = const_cast<Bytes::value_type*>(packed.data());
    z.avail_in = uInt(packed.size());
    uLong crc = crc32(0L, Z_NULL, 0);
    size_t produced = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = d.chunk.data();
        z.avail_out = uInt(d.chunk.size());
        status = inflate(&z, Z_NO_FLUSH);
        size_t n = d.chunk.size() - z.avail_out;
        crc = crc32(crc, d.chunk.data(), uInt(n));
        produced += n;
    }
    if (status != Z_STREAM_END) return {0, 0};
    return {produced, uint32_t(crc)};
}

Output run_zlib_whole(Decoders& d, const Bytes& packed, size_t size) {
    z_stream& z = d.inflater;
    inflateReset(&z);
    z.next_in = const_cast<Bytes::value_type*>(packed.data());
    z.avail_in = uInt(packed.size());
    z.next_out = d.whole.data();
    z.avail_out = uInt(size);
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) return {0, 0};
    size_t n = size - z.avail_out;
    return {n, uint32_t(crc32(0L, d.whole.data(), uInt(n)))};
}

Output run_libdeflate(Decoders& d, const Bytes& packed, size_t size) {
    size_t n = 0;
    if (libdeflate_deflate_decompress(d.decompressor, packed.data(), packed.size(), d.whole.data(),
                                      size, &n) != LIBDEFLATE_SUCCESS)
        return {0, 0};
    return {n, libdeflate_crc32(0, d.whole.data(), n)};
}

enum Unpacking { zok_unpack, zlib_chunks, zlib_whole, libdeflate_whole, unpacking_count };
constexpr const char* unpacking_labels[unpacking_count] = {
    "zok unpack_file + crc32_update", "zlib inflate (64 KiB) + crc32",
    "zlib inflate (whole) + crc32", "libdeflate + libdeflate_crc32"};

// ---- the checksums ------------------------------------------------------------

uint32_t one_byte_loop(const uint8_t* p, size_t size) {
    uint32_t v = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) v = zok::crc32_table[(v ^ p[i]) & 0xFF] ^ (v >> 8);
    return ~v;
}

enum Checksum { zok_crc, zlib_crc, libdeflate_crc, one_byte_crc, checksum_count };
constexpr const char* checksum_labels[checksum_count] = {"crc32_update", "zlib crc32",
                                                         "libdeflate_crc32", "one-byte table loop"};

uint32_t run_checksum(Checksum c, const Bytes& data) {
    switch (c) {
    case zok_crc: return ~zok::crc32_update(0xFFFFFFFFu, data.data(), data.size());
    case zlib_crc: return uint32_t(crc32(0L, data.data(), uInt(data.size())));
    case libdeflate_crc: return libdeflate_crc32(0, data.data(), data.size());
    case one_byte_crc: return one_byte_loop(data.data(), data.size());
    case checksum_count: break;
    }
    return 0;
}

// ---- one corpus file ------------------------------------------------------------

struct Case {
    bench::CorpusFile file;
    uint32_t crc = 0;     // of the file, by crc32_update
    Bytes zok_stream;     // packed at zok's default level
    Bytes deflate_stream; // raw deflate, zlib level 6
    bench::Samples unpack[unpacking_count];
    bench::Samples checksum[checksum_count];
};

bool report_mismatch(const char* what, const Case& c, Output got) {
    if (got.size == c.file.data.size() && got.crc == c.crc) return false;
    std::printf("MISMATCH: %s on %s gave %zu bytes, CRC %08x; expected %zu bytes, CRC %08x\n", what,
                c.file.name.c_str(), got.size, unsigned(got.crc), c.file.data.size(),
                unsigned(c.crc));
    return true;
}

// Times every decoder and every checksum once on c, in an order that starts
// at a different contender each round. False when a result is wrong.
bool run_round(Decoders& d, Case& c, int round) {
    size_t size = c.file.data.size();
    for (int k = 0; k < unpacking_count; ++k) {
        auto which = Unpacking((k + round) % unpacking_count);
        Output got;
        auto start = bench::Clock::now();
        switch (which) {
        case zok_unpack: got = run_zok(d, c.zok_stream, size); break;
        case zlib_chunks: got = run_zlib_chunks(d, c.deflate_stream); break;
        case zlib_whole: got = run_zlib_whole(d, c.deflate_stream, size); break;
        case libdeflate_whole: got = run_libdeflate(d, c.deflate_stream, size); break;
        case unpacking_count: break;
        }
        c.unpack[which].seconds.push_back(bench::seconds_since(start));
        if (report_mismatch(unpacking_labels[which], c, got)) return false;
    }
    for (int k = 0; k < checksum_count; ++k) {
        auto which = Checksum((k + round) % checksum_count);
        auto start = bench::Clock::now();
        uint32_t v = run_checksum(which, c.file.data);
        c.checksum[which].seconds.push_back(bench::seconds_since(start));
        if (report_mismatch(checksum_labels[which], c, {size, v})) return false;
    }
    return true;
}

// ---- the report -------------------------------------------------------------------

// Rate of one contender over a set of cases: their bytes over the sum of
// their median times; the spread is the worst of theirs.
struct Rate {
    double mb_per_s = 0;
    double spread = 0;
};

template <typename Pick> Rate rate_over(const std::vector<Case*>& cases, Pick pick) {
    size_t bytes = 0;
    double seconds = 0;
    Rate r;
    for (const Case* c : cases) {
        const bench::Samples& s = pick(*c);
        bytes += c->file.data.size();
        seconds += s.median();
        r.spread = std::max(r.spread, s.spread_percent());
    }
    r.mb_per_s = bench::megabytes_per_second(bytes, seconds);
    return r;
}

double ratio(double a, double b) { return b > 0 ? a / b : 0; }

void report(const char* title, const std::vector<Case*>& cases) {
    size_t bytes = 0, zok_bytes = 0, deflate_bytes = 0;
    for (const Case* c : cases) {
        bytes += c->file.data.size();
        zok_bytes += c->zok_stream.size();
        deflate_bytes += c->deflate_stream.size();
    }
    std::printf("\n%s (%zu bytes; zok -m%d stream %.2f%%, zlib -6 stream %.2f%%)\n", title, bytes,
                zok::pack::pack_level_default, 100.0 * double(zok_bytes) / double(bytes),
                100.0 * double(deflate_bytes) / double(bytes));
    std::printf("  %-32s %9s %8s %9s\n", "", "MB/s", "spread", "zok is");
    Rate u[unpacking_count];
    for (int k = 0; k < unpacking_count; ++k)
        u[k] = rate_over(cases, [k](const Case& c) -> const bench::Samples& { return c.unpack[k]; });
    for (int k = 0; k < unpacking_count; ++k)
        std::printf("  %-32s %9.1f %7.1f%% %8.2fx\n", unpacking_labels[k], u[k].mb_per_s,
                    u[k].spread, ratio(u[zok_unpack].mb_per_s, u[k].mb_per_s));
    Rate s[checksum_count];
    for (int k = 0; k < checksum_count; ++k)
        s[k] = rate_over(cases, [k](const Case& c) -> const bench::Samples& { return c.checksum[k]; });
    for (int k = 0; k < checksum_count; ++k)
        std::printf("  %-32s %9.1f %7.1f%% %8.2fx\n", checksum_labels[k], s[k].mb_per_s,
                    s[k].spread, ratio(s[zok_crc].mb_per_s, s[k].mb_per_s));

    double vs_chunks = ratio(u[zok_unpack].mb_per_s, u[zlib_chunks].mb_per_s);
    double vs_whole = ratio(u[zok_unpack].mb_per_s, u[zlib_whole].mb_per_s);
    double crc_vs = ratio(s[zok_crc].mb_per_s, s[zlib_crc].mb_per_s);
    std::printf("  goal unpack+crc >= 2x zlib inflate+crc: %.2fx (64 KiB), %.2fx (whole): %s\n",
                vs_chunks, vs_whole, std::min(vs_chunks, vs_whole) >= 2 ? "met" : "NOT met");
    std::printf("  unpack+crc vs libdeflate+crc: %.2fx\n",
                ratio(u[zok_unpack].mb_per_s, u[libdeflate_whole].mb_per_s));
    std::printf("  goal crc32_update >= zlib crc32: %.2fx: %s\n", crc_vs,
                crc_vs >= 1 ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    std::vector<const char*> paths;
    if (!bench::parse_arguments(argc, argv, &rounds, &paths)) {
        std::fprintf(stderr, "usage: bench_unpack [-r ROUNDS] FILE...\n");
        return 2;
    }

    std::vector<Case> cases(paths.size());
    size_t largest = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        Case& c = cases[i];
        if (!bench::read_corpus_file(paths[i], &c.file)) return 1;
        if (c.file.data.size() > size_t(INT32_MAX)) {
            std::fprintf(stderr, "%s: too large for one entry\n", paths[i]);
            return 1;
        }
        c.crc = ~zok::crc32_update(0xFFFFFFFFu, c.file.data.data(), c.file.data.size());
        std::unique_ptr<zok::pack::Packer> packer(new zok::pack::Packer());
        zok::pack::PackOptions options; // the default level
        zok::pack::pack_item(packer.get(), c.file.data.data(), c.file.data.size(), false, options,
                       &c.zok_stream);
        if (!bench::zlib_deflate(c.file.data, 6, &c.deflate_stream)) {
            std::fprintf(stderr, "zlib deflate failed on %s\n", paths[i]);
            return 1;
        }
        largest = std::max(largest, c.file.data.size());
    }

    Decoders d;
    std::memset(&d.inflater, 0, sizeof d.inflater);
    if (inflateInit2(&d.inflater, -15) != Z_OK) return 1;
    d.decompressor = libdeflate_alloc_decompressor();
    d.whole.assign(largest, 0); // touched now, so no run pays for first use of its pages
    if (!d.decompressor) return 1;

    // A first round settles caches and clocks and checks every value; it is
    // not counted.
    for (int round = -1; round < rounds; ++round) {
        for (Case& c : cases) {
            if (!run_round(d, c, round < 0 ? 0 : round)) return 1;
            if (round < 0) {
                for (bench::Samples& s : c.unpack) s.seconds.clear();
                for (bench::Samples& s : c.checksum) s.seconds.clear();
            }
        }
    }

    std::printf("unpacking and checksums, output MB/s, median of %d interleaved rounds;\n"
                "spread = (slowest - fastest) / median; all outputs and CRCs agree\n",
                rounds);
    std::vector<Case*> all, binaries;
    for (Case& c : cases) {
        all.push_back(&c);
        if (&c != &cases[0]) binaries.push_back(&c);
        report(c.file.name.c_str(), {&c});
    }
    if (cases.size() > 1) report("all files", all);

    // The figures bench/run.sh puts in its table: the text corpus (the first
    // file) and the binaries (the others) as one.
    auto result = [](const char* key, const std::vector<Case*>& set) {
        if (set.empty()) return;
        Rate ours = rate_over(set, [](const Case& c) -> const bench::Samples& { return c.unpack[zok_unpack]; });
        Rate peer = rate_over(set, [](const Case& c) -> const bench::Samples& { return c.unpack[libdeflate_whole]; });
        std::printf("RESULT %s %.1f %.1f\n", key, ours.mb_per_s, peer.mb_per_s);
    };
    std::printf("\n");
    result("unpack_text", {&cases[0]});
    result("unpack_binaries", binaries);

    inflateEnd(&d.inflater);
    libdeflate_free_decompressor(d.decompressor);
    return 0;
}
