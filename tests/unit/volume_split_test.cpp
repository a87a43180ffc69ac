// volume_split_test.cpp - where zok may end a volume inside an entry: the
// count of packed bytes the decompressor asks for, and the split that never
// puts a boundary behind it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/format.h"
#include "pack/pack.h"
#include "tests/support/files.h"
#include "tools/zok/request_span.h"
#include "tools/zok/volumes.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes texty(size_t n, unsigned seed) {
    static const char* words[] = {"volume ", "cipher ", "block ", "entry ", "\r\n", "request "};
    std::mt19937 gen(seed);
    std::string s;
    while (s.size() < n) s += words[gen() % 6];
    return Bytes(s.begin(), s.begin() + long(n));
}

Bytes random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& c : b) c = uint8_t(gen());
    return b;
}

uint32_t crc_of(const Bytes& b) { return ~zok::crc32_update(0xFFFFFFFFu, b.data(), b.size()); }

TEST(RequestSpan, CountsOnlyTheBytesTheDecoderAsksFor) {
    zok::build_crc32_table();
    struct Case {
        const char* what;
        Bytes data;
        size_t appended; // bytes behind the stream, as cipher padding would be
        bool all_asked;  // whether the decoder gets to them
    } cases[] = {
        {"short stream, short tail", texty(3000, 1), 15, true},
        // The first request is 8,192 bytes; a stream that ends well inside
        // them is never followed by a refill.
        {"short stream, long tail", texty(3000, 2), 9000, false},
        {"stream over several refills", random_bytes(40000, 3), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<zok::pack::Packer> packer(new zok::pack::Packer());
        zok::pack::PackOptions options;
        options.guard_tail = c.appended > 0;
        Bytes packed;
        zok::pack::pack_item(packer.get(), c.data.data(), c.data.size(), false, options, &packed);
        size_t stream = packed.size();
        packed.resize(stream + c.appended, 0);

        zok::RequestSpan span;
        zok::SpanResult r = zok::measure_request_span(&span, packed.data(), packed.size(), false,
                                                      uint32_t(c.data.size()));
        EXPECT_EQ(r.crc, crc_of(c.data));
        if (c.all_asked) {
            EXPECT_EQ(r.requested, packed.size());
        } else {
            EXPECT_EQ(r.requested, 8192u);
            EXPECT_LT(stream, 8192u);
        }
    }
}

struct Part {
    uint16_t flags;
    Bytes data;
    uint32_t unpacked_size;
    uint32_t data_crc;
};

// The file headers of a plain volume (no stub) and the data behind them.
std::vector<Part> parts_of(const std::string& bytes) {
    std::vector<Part> parts;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    zok::MainHeader main;
    if (bytes.size() < 20 || !zok::read_main_header(p + 7, 13, &main)) return parts;
    size_t at = 7 + main.head.header_size;
    while (at + zok::file_header_size <= bytes.size()) {
        zok::FileHeader h;
        zok::read_file_header(p + at, bytes.size() - at, &h);
        if (h.head.block_type != zok::block_file) break;
        size_t data_at = at + h.head.header_size;
        if (data_at + h.packed_size > bytes.size()) break;
        parts.push_back({h.head.block_flags,
                         Bytes(p + data_at, p + data_at + h.packed_size), h.unpacked_size,
                         h.data_crc});
        at = data_at + h.packed_size;
    }
    return parts;
}

std::vector<std::string> listing(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

TEST(VolumeSplit, BoundariesStayInFrontOfTheSplitLimit) {
    // Each volume holds its 20 bytes of headers, one 33-byte file header and
    // 500 bytes of data.
    const uint32_t volume_size = 20 + 33 + 500;
    const Bytes data = random_bytes(1400, 7);
    struct Case {
        const char* what;
        uint32_t split_limit;
        std::vector<size_t> parts;
    } cases[] = {
        {"no limit inside the data", 1400, {500, 500, 400}},
        // Bytes from 950 on are never asked for: they all go into the last
        // part, and the volume before it ends early.
        {"tail behind the limit", 950, {500, 450, 450}},
        {"limit in the first volume", 300, {300, 1100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        zok::OutputSetup setup;
        setup.path = dir / "SET.ZOK";
        setup.volume_size = volume_size;
        zok::EntryData e;
        e.entry.name = "X";
        e.data = data;
        e.unpacked_size = 5000;
        e.data_crc = 0x12345678;
        e.split_limit = c.split_limit;
        zok::OutputSet out;
        ASSERT_TRUE(zok::output_begin(&out, setup)) << out.message;
        bool added = zok::output_add(&out, e);
        bool fits = c.parts.back() <= 500;
        EXPECT_EQ(added, fits) << out.message;
        if (!added) {
            // The tail does not fit a volume: the run fails, nothing stays.
            EXPECT_NE(out.message.find("too small"), std::string::npos) << out.message;
            zok::output_abandon(&out);
            EXPECT_TRUE(listing(dir.path).empty());
            continue;
        }
        ASSERT_TRUE(zok::output_finish(&out)) << out.message;

        const char* names[] = {"SET.ZOK", "SET.Z00", "SET.Z01", "SET.Z02"};
        Bytes joined;
        for (size_t v = 0; v < c.parts.size(); ++v) {
            std::string bytes = testing_support::read_file(dir / names[v]);
            EXPECT_LE(bytes.size(), volume_size);
            std::vector<Part> parts = parts_of(bytes);
            ASSERT_EQ(parts.size(), 1u) << v;
            EXPECT_EQ(parts[0].data.size(), c.parts[v]) << v;
            bool last = v + 1 == c.parts.size();
            EXPECT_EQ((parts[0].flags & zok::file_continues_in_next) != 0, !last) << v;
            EXPECT_EQ(parts[0].unpacked_size, 5000u);
            EXPECT_EQ(parts[0].data_crc, 0x12345678u);
            joined.insert(joined.end(), parts[0].data.begin(), parts[0].data.end());
        }
        EXPECT_TRUE(joined == data);
        EXPECT_EQ(listing(dir.path).size(), c.parts.size());
    }
}

} // namespace
