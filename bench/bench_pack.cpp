// bench_pack.cpp - size and speed of zok's packer at each level against zlib
// at levels 6 and 9 and libdeflate at level 12, on the same files.
//
// Each file is packed whole as one item, the way `zok a` packs a file of an
// archive that is not solid; each level keeps one Packer across rounds, as
// `zok a` keeps one for the run, so its buffers are allocated once. The
// deflate contenders write raw deflate streams into a buffer sized by their
// own bound; a gzip file of the same stream is 18 bytes longer. Speed is
// input bytes per second, the median of interleaved rounds.
//
// Every stream is unpacked once after the timing and compared with its
// input, so a size is only reported for output that decodes to the file.
// Not a test: it reports, and fails only when a stream does not round-trip.
//
// Usage: bench_pack [-r ROUNDS] FILE...   The first file is taken as the
// text corpus the goals are judged on.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "archive/unpack.h"
#include "bench/measure.h"
#include "bench/reference.h"
#include "pack/pack.h"

namespace {

using bench::Bytes;

enum Kind { zok_level, zlib_level, libdeflate_level };

struct Contender {
    const char* label;
    Kind kind;
    int level;
};

constexpr Contender contenders[] = {
    {"zok -m1", zok_level, 1},           {"zok -m2", zok_level, 2},
    {"zok -m3 (default)", zok_level, 3}, {"zok -m4", zok_level, 4},
    {"zok -m5", zok_level, 5},           {"zlib -6", zlib_level, 6},
    {"zlib -9", zlib_level, 9},          {"libdeflate -12", libdeflate_level, 12},
};
constexpr size_t contender_count = sizeof contenders / sizeof contenders[0];

struct Tools {
    std::unique_ptr<zok::pack::Packer> packers[zok::pack::pack_level_max + 1];
    libdeflate_compressor* compressor12 = nullptr;
    libdeflate_decompressor* decompressor = nullptr;
};

bool pack(Tools& t, const Contender& c, const Bytes& in, Bytes* out) {
    switch (c.kind) {
    case zok_level: {
        zok::pack::PackOptions options;
        options.level = c.level;
        out->clear();
        return zok::pack::pack_item(t.packers[c.level].get(), in.data(), in.size(), false, options, out);
    }
    case zlib_level:
        return bench::zlib_deflate(in, c.level, out);
    case libdeflate_level: {
        out->resize(libdeflate_deflate_compress_bound(t.compressor12, in.size()));
        size_t n = libdeflate_deflate_compress(t.compressor12, in.data(), in.size(), out->data(),
                                               out->size());
        out->resize(n);
        return n > 0;
    }
    }
    return false;
}

// Unpacks a zok stream the way the self-extractor does: one work area for
// window and input buffer, the data served from memory as the decoder asks.
bool zok_round_trip(const Bytes& packed, const Bytes& original) {
    struct Source {
        const Bytes* packed;
        size_t position;
        Bytes out;
    } s{&packed, 0, {}};
    zok::UnpackIo io;
    io.read_packed = [](void* c, uint8_t* d, size_t n) {
        Source* x = static_cast<Source*>(c);
        size_t k = std::min(n, x->packed->size() - x->position);
        std::memcpy(d, x->packed->data() + x->position, k);
        x->position += k;
        return k;
    };
    io.write_unpacked = [](void* c, const uint8_t* d, size_t n) {
        Bytes& o = static_cast<Source*>(c)->out;
        o.insert(o.end(), d, d + n);
    };
    io.context = &s;
    std::unique_ptr<zok::Unpacker> u(new zok::Unpacker());
    Bytes work(zok::unpack_window_size + zok::unpack_input_size);
    zok::unpack_file(u.get(), work.data(), zok::unpack_window_size,
                     work.data() + zok::unpack_window_size, false,
                     int32_t(original.size()), io);
    return s.out == original;
}

bool round_trip(Tools& t, const Contender& c, const Bytes& packed, const Bytes& original) {
    if (c.kind == zok_level) return zok_round_trip(packed, original);
    Bytes out(original.size());
    size_t got = 0;
    return libdeflate_deflate_decompress(t.decompressor, packed.data(), packed.size(), out.data(),
                                         out.size(), &got) == LIBDEFLATE_SUCCESS &&
           got == original.size() && out == original;
}

struct Result {
    size_t packed_size = 0;
    bench::Samples samples;
};

size_t index_of(Kind kind, int level) {
    for (size_t c = 0; c < contender_count; ++c)
        if (contenders[c].kind == kind && contenders[c].level == level) return c;
    return 0;
}

double percent(size_t part, size_t whole) { return whole ? 100.0 * double(part) / double(whole) : 0; }

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    std::vector<const char*> paths;
    if (!bench::parse_arguments(argc, argv, &rounds, &paths)) {
        std::fprintf(stderr, "usage: bench_pack [-r ROUNDS] FILE...\n");
        return 2;
    }
    std::vector<bench::CorpusFile> files(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        if (!bench::read_corpus_file(paths[i], &files[i])) return 1;

    Tools tools;
    for (int level = zok::pack::pack_level_min; level <= zok::pack::pack_level_max; ++level)
        tools.packers[level].reset(new zok::pack::Packer());
    tools.compressor12 = libdeflate_alloc_compressor(12);
    tools.decompressor = libdeflate_alloc_decompressor();
    if (!tools.compressor12 || !tools.decompressor) {
        std::fprintf(stderr, "libdeflate: out of memory\n");
        return 1;
    }

    // results[file][contender]; the rounds run file by file so each file's
    // contenders alternate while its data is the one in the caches.
    std::vector<std::vector<Result>> results(files.size(), std::vector<Result>(contender_count));
    std::vector<std::vector<Bytes>> outputs(files.size(), std::vector<Bytes>(contender_count));
    for (size_t f = 0; f < files.size(); ++f) {
        for (int r = 0; r < rounds; ++r) {
            for (size_t k = 0; k < contender_count; ++k) {
                size_t c = (k + size_t(r)) % contender_count; // a different order each round
                auto start = bench::Clock::now();
                bool ok = pack(tools, contenders[c], files[f].data, &outputs[f][c]);
                double took = bench::seconds_since(start);
                if (!ok) {
                    std::fprintf(stderr, "%s failed on %s\n", contenders[c].label,
                                 files[f].name.c_str());
                    return 1;
                }
                results[f][c].samples.seconds.push_back(took);
                results[f][c].packed_size = outputs[f][c].size();
            }
        }
        for (size_t c = 0; c < contender_count; ++c) {
            if (!round_trip(tools, contenders[c], outputs[f][c], files[f].data)) {
                std::printf("MISMATCH: %s on %s does not unpack to its input\n",
                            contenders[c].label, files[f].name.c_str());
                return 1;
            }
            outputs[f][c] = Bytes(); // only the size is kept
        }
    }

    std::printf("packing, median of %d interleaved rounds; all streams round-trip\n", rounds);
    size_t total_in = 0;
    for (const bench::CorpusFile& file : files) total_in += file.data.size();
    for (size_t f = 0; f <= files.size(); ++f) {
        bool all = f == files.size();
        if (all && files.size() == 1) break;
        std::printf("\n%s (%zu bytes)\n", all ? "all files" : files[f].name.c_str(),
                    all ? total_in : files[f].data.size());
        std::printf("  %-18s %12s %8s %9s %8s\n", "", "bytes", "ratio", "MB/s", "spread");
        for (size_t c = 0; c < contender_count; ++c) {
            size_t in = 0, out = 0;
            double seconds = 0, spread = 0;
            for (size_t g = all ? 0 : f; g < (all ? files.size() : f + 1); ++g) {
                in += files[g].data.size();
                out += results[g][c].packed_size;
                seconds += results[g][c].samples.median();
                spread = std::max(spread, results[g][c].samples.spread_percent());
            }
            std::printf("  %-18s %12zu %7.2f%% %9.1f %7.1f%%\n", contenders[c].label, out,
                        percent(out, in), bench::megabytes_per_second(in, seconds), spread);
        }
    }

    // Goals on the text corpus: -m5 smaller than libdeflate -12; the default
    // level smaller than zlib -6 and at least as fast.
    const std::vector<Result>& text = results[0];
    const Result& m5 = text[index_of(zok_level, zok::pack::pack_level_max)];
    const Result& m3 = text[index_of(zok_level, zok::pack::pack_level_default)];
    const Result& z6 = text[index_of(zlib_level, 6)];
    const Result& l12 = text[index_of(libdeflate_level, 12)];
    size_t in = files[0].data.size();
    double m3_rate = bench::megabytes_per_second(in, m3.samples.median());
    double z6_rate = bench::megabytes_per_second(in, z6.samples.median());
    std::printf("\ngoals on %s\n", files[0].name.c_str());
    std::printf("  zok -m%d %.2f%% vs libdeflate -12 %.2f%%: %s\n", zok::pack::pack_level_max,
                percent(m5.packed_size, in), percent(l12.packed_size, in),
                m5.packed_size < l12.packed_size ? "smaller (met)" : "NOT smaller");
    std::printf("  zok -m%d %.2f%% vs zlib -6 %.2f%%: %s\n", zok::pack::pack_level_default,
                percent(m3.packed_size, in), percent(z6.packed_size, in),
                m3.packed_size < z6.packed_size ? "smaller (met)" : "NOT smaller");
    std::printf("  zok -m%d %.1f MB/s vs zlib -6 %.1f MB/s: %.2fx, %s\n", zok::pack::pack_level_default,
                m3_rate, z6_rate, z6_rate > 0 ? m3_rate / z6_rate : 0,
                m3_rate >= z6_rate ? "at least as fast (met)" : "SLOWER");

    libdeflate_free_compressor(tools.compressor12);
    libdeflate_free_decompressor(tools.decompressor);
    return 0;
}
