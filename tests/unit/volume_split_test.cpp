// volume_split_test.cpp - where zok may end a volume inside an entry: never
// behind the packed bytes the decompressor asks for, and the split that
// keeps every boundary in front of that limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/format.h"
#include "archive/unpack.h"
#include "pack/pack.h"
#include "tests/support/files.h"
#include "tools/zok/write_messages.h"
#include "write/encrypt.h"
#include "write/entry_data.h"
#include "write/volumes.h"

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

// The bytes of packed (followed by what read_packed also delivers) that the
// decompressor asks for when it unpacks size bytes.
struct Counter {
    const Bytes* data;
    size_t at = 0;
};

size_t count_read(void* context, uint8_t* destination, size_t count) {
    Counter* c = static_cast<Counter*>(context);
    size_t n = std::min(count, c->data->size() - c->at);
    std::memcpy(destination, c->data->data() + c->at, n);
    c->at += n;
    return n;
}

void ignore_write(void*, const uint8_t*, size_t) {}

size_t requested_bytes(const Bytes& packed, size_t size) {
    std::unique_ptr<zok::Unpacker> u(new zok::Unpacker());
    Bytes work(zok::unpack_window_size + zok::unpack_input_size);
    Counter c{&packed};
    zok::UnpackIo io{count_read, ignore_write, &c};
    zok::unpack_file(u.get(), work.data(), zok::unpack_window_size,
                     work.data() + zok::unpack_window_size, false,
                     int32_t(size), io);
    return c.at;
}

// A volume may end inside packed data only where the reader still asks for
// more: never behind the last byte it reads. Guarded streams (enciphered
// entries) end in a symbol and padding the reader may leave unread; the
// streams here end on and around the decoder's request boundaries (8,192
// bytes, then 8,160 more each).
TEST(SplitLimit, NeverBehindTheBytesTheDecoderAsksFor) {
    size_t checked = 0;
    for (size_t boundary : {size_t(8192), size_t(8192 + 8160)}) {
        for (size_t n = boundary - 40; n < boundary + 40; ++n) {
            Bytes data = random_bytes(n, unsigned(n));
            for (bool guarded : {false, true}) {
                std::unique_ptr<zok::pack::Packer> packer(new zok::pack::Packer());
                zok::pack::PackOptions options;
                options.guard_tail = guarded;
                Bytes packed;
                zok::pack::pack_item(packer.get(), data.data(), data.size(), false, options, &packed);
                uint32_t limit = zok::write::packed_split_limit(uint32_t(packed.size()), guarded);
                if (guarded) packed.resize(zok::write::cipher_padded_size(packed.size()), 0);
                EXPECT_LE(limit, requested_bytes(packed, data.size())) << n << " " << guarded;
                ++checked;
            }
        }
    }
    // A short stream with a long tail: the first request stops short of it.
    Bytes data = texty(3000, 2);
    std::unique_ptr<zok::pack::Packer> packer(new zok::pack::Packer());
    zok::pack::PackOptions options;
    options.guard_tail = true;
    Bytes packed;
    zok::pack::pack_item(packer.get(), data.data(), data.size(), false, options, &packed);
    uint32_t limit = zok::write::packed_split_limit(uint32_t(packed.size()), true);
    packed.resize(packed.size() + 9000, 0);
    EXPECT_EQ(requested_bytes(packed, data.size()), 8192u);
    EXPECT_LE(limit, 8192u);
    EXPECT_EQ(checked, 320u);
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
    for (const std::string& name : testing_support::directory_names(path))
        if (name[0] != '.') names.push_back(name);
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
        // Bytes from 950 on may never be asked for, and byte 949 surely is:
        // the last volume begins at 949 at the latest, the one before it
        // ends early.
        {"tail behind the limit", 950, {500, 449, 451}},
        {"limit in the first volume", 300, {299, 1101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        zok::write::OutputSetup setup;
        setup.path = dir / "SET.ZOK";
        setup.volume_size = volume_size;
        zok::write::EntryData e;
        zok::write::MemoryData memory;
        memory.bytes = data.data();
        e.entry.name = "X";
        e.size = uint32_t(data.size());
        e.read = zok::write::read_memory_data;
        e.context = &memory;
        e.unpacked_size = 5000;
        e.data_crc = 0x12345678;
        e.split_limit = c.split_limit;
        zok::write::OutputSet out;
        ASSERT_TRUE(zok::write::output_begin(&out, setup)) << zok_cli::failure_text(out.failure);
        bool added = zok::write::output_add(&out, e);
        bool fits = c.parts.back() <= 500;
        EXPECT_EQ(added, fits) << zok_cli::failure_text(out.failure);
        if (!added) {
            // The tail does not fit a volume: the run fails, nothing stays.
            EXPECT_EQ(out.failure.status, zok::write::Status::volume_too_small)
                << zok_cli::failure_text(out.failure);
            zok::write::output_abandon(&out);
            EXPECT_TRUE(listing(dir.path).empty());
            continue;
        }
        ASSERT_TRUE(zok::write::output_finish(&out)) << zok_cli::failure_text(out.failure);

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
