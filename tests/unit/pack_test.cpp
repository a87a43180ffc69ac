// pack_test.cpp - the compressor, checked by unpacking its streams with the real decoder.
//
// Every round trip goes through zok::unpack_file, fed the way the
// self-extractors feed it (8,192 bytes first, then 8,160 per refill), so a
// stream the encoder gets wrong shows up as wrong bytes. Alongside the round
// trips: the inverse code lookups against the fixed tables, the length
// limit of the Huffman builder, the rule that keeps delta-coded headers to
// defined previous lengths, and the two places where what follows an item's
// last symbol could change what the next item of a solid group decodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "archive/unpack.h"
#include "pack/bit_writer.h"
#include "pack/huffman.h"
#include "pack/match_finder.h"
#include "pack/pack.h"
#include "pack/parse.h"
#include "pack/stream_codes.h"
#include "pack/table_header.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace pk = zok::pack;

// Unpacks one item from packed (plus trailing bytes that read_packed also
// delivers, as cipher padding would) with a decoder that lives across calls.
struct Decoder {
    std::unique_ptr<zok::Unpacker> u{new zok::Unpacker()};
    std::unique_ptr<uint8_t[]> window{new uint8_t[zok::unpack_window_size]()};
    std::unique_ptr<uint8_t[]> input{new uint8_t[zok::unpack_input_size]()};

    Bytes unpack(const Bytes& packed, bool solid, size_t size) {
        struct Ctx {
            const Bytes* in;
            size_t pos;
            Bytes out;
        } ctx{&packed, 0, {}};
        zok::UnpackIo io;
        io.read_packed = [](void* c, uint8_t* d, size_t n) {
            Ctx* x = static_cast<Ctx*>(c);
            size_t k = std::min(n, x->in->size() - x->pos);
            if (k) std::memcpy(d, x->in->data() + x->pos, k);
            x->pos += k;
            return k;
        };
        io.write_unpacked = [](void* c, const uint8_t* d, size_t n) {
            Bytes& o = static_cast<Ctx*>(c)->out;
            o.insert(o.end(), d, d + n);
        };
        io.context = &ctx;
        zok::unpack_file(u.get(), window.get(), zok::unpack_window_size, input.get(), solid,
                         int32_t(size), io);
        return ctx.out;
    }
};

Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 r(seed);
    Bytes b(n);
    for (auto& x : b) x = uint8_t(r());
    return b;
}

Bytes own_source() {
    std::ifstream f(__FILE__, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    std::string t = s.str();
    return Bytes(t.begin(), t.end());
}

// Text with a small vocabulary and varying records: every match kind pays
// here (repeated lengths and distances, short repeats, far copies).
Bytes text_like(size_t n, uint32_t seed) {
    static const char* words[] = {"the ", "archive ", "entry ", "of ", "packed ", "data ",
                                  "window ", "table ", "header ", "\n", "= ", "0x", "(", ");\n"};
    std::mt19937 r(seed);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[r() % 14];
        b.insert(b.end(), w, w + std::strlen(w));
        if (r() % 7 == 0) {
            char num[16];
            int len = std::snprintf(num, sizeof num, "%u,", unsigned(r() % 1000));
            b.insert(b.end(), num, num + len);
        }
    }
    b.resize(n);
    return b;
}

// Bytes the near-optimal parse takes for machine code: instruction-like
// patterns with little-endian operands, few of them printable, and
// routines that come back with a byte changed here and there (a match, a
// literal, the same distance again).
Bytes code_like(size_t n, uint32_t seed) {
    static const uint8_t ops[][3] = {{0x48, 0x8b, 0x45}, {0x48, 0x89, 0xc7}, {0xe8, 0, 0},
                                     {0x0f, 0x1f, 0x44}, {0x31, 0xc0, 0},    {0xc3, 0, 0},
                                     {0x41, 0x57, 0}};
    std::mt19937 r(seed);
    std::vector<Bytes> routines;
    Bytes b;
    while (b.size() < n) {
        if (!routines.empty() && r() % 8 != 0) {
            Bytes copy = routines[r() % routines.size()];
            for (size_t k = r() % 60; k < copy.size(); k += 30 + r() % 90) copy[k] = uint8_t(r());
            b.insert(b.end(), copy.begin(), copy.end());
            continue;
        }
        Bytes routine;
        const size_t length = 20 + r() % 200;
        while (routine.size() < length) {
            const uint8_t* op = ops[r() % 7];
            routine.insert(routine.end(), op, op + (op[1] == 0 ? 1 : op[2] == 0 ? 2 : 3));
            const uint32_t operand = r() % 4096;
            for (int k = 0, width = int(r() % 5); k < width; ++k)
                routine.push_back(uint8_t(operand >> (8 * k)));
        }
        routines.push_back(routine);
        b.insert(b.end(), routine.begin(), routine.end());
    }
    b.resize(n);
    return b;
}

// Interleaved 8-bit samples of slow waves with a little noise per channel.
Bytes audio_like(size_t frames, int channels, uint32_t seed) {
    std::mt19937 r(seed);
    Bytes b;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            double v = 100 * std::sin(double(i) * (0.01 + 0.007 * c)) +
                       20 * std::sin(double(i) * 0.13 * (c + 1)) + double(r() % 5);
            b.push_back(uint8_t(128 + int(v)));
        }
    return b;
}

Bytes pack(zok::pack::Packer* p, const Bytes& data, bool solid, int level, bool audio = false,
           bool guard = false) {
    zok::pack::PackOptions o;
    o.level = level;
    o.audio = audio;
    o.guard_tail = guard;
    Bytes out;
    EXPECT_TRUE(zok::pack::pack_item(p, data.data(), data.size(), solid, o, &out));
    return out;
}

TEST(PackCodes, InverseLookupsMatchTheTables) {
    for (int c = 0; c < 28; ++c)
        for (uint32_t v = zok::length_codes[c].base;
             v < zok::length_codes[c].base + (1u << zok::length_codes[c].extra); ++v)
            ASSERT_EQ(pk::length_code(v), c) << v;
    for (int c = 0; c < 32; ++c)
        for (uint32_t v = zok::distance_codes[c].base;
             v < zok::distance_codes[c].base + (1u << zok::distance_codes[c].extra) && v < 65535; ++v)
            ASSERT_EQ(pk::distance_code(v), c) << v;
    for (int c = 0; c < 8; ++c)
        for (uint32_t v = zok::short_codes[c].base;
             v < zok::short_codes[c].base + (1u << zok::short_codes[c].extra); ++v)
            ASSERT_EQ(pk::short_code(v), c) << v;
}

// Every match a finder reports is real: its distance lies inside the buffer
// and the window, the bytes agree for exactly the reported length (cut at
// the limit), and lengths grow from one report to the next. The finders run
// the way the parsers drive them: the history inserted first, positions
// inside long matches inserted without a search, and limits that shrink
// towards the end of each item. Both kinds, chains and trees, after resets
// over earlier buffers.
TEST(PackMatchFinder, ReportsOnlyTrueMatches) {
    // Words of a small vocabulary with no numbers between them: many
    // candidates share long prefixes, which is where an ordering mistake
    // of a tree shows.
    static const char* words[] = {"archive ", "volume ", "cipher ", "entry ", "\r\n",
                                  "block ",   "key ",    "the ",    "padding "};
    std::mt19937 pick(5);
    Bytes text;
    while (text.size() < 300000) {
        const char* w = words[pick() % 9];
        text.insert(text.end(), w, w + std::strlen(w));
    }
    Bytes mixed = text_like(100000, 21);
    text.insert(text.end(), mixed.begin(), mixed.end());
    Bytes data = text;
    // Near-copies at several distances, some beyond a window.
    data.insert(data.end(), text.begin() + 1000, text.begin() + 150000);
    data.insert(data.end(), text.begin() + 123, text.begin() + 90000);
    Bytes zeros(5000, 0);
    data.insert(data.end(), zeros.begin(), zeros.end());
    // Chains hashing four bytes and three (their runs of insertions read
    // four bytes a position, up to the buffer's last ones), and trees.
    struct Finder {
        bool tree;
        int hash_len;
    };
    for (Finder f : {Finder{false, 4}, Finder{false, 3}, Finder{true, 4}}) {
        const bool tree = f.tree;
        zok::pack::MatchFinder mf;
        for (int round = 0; round < 2; ++round) {
            const int32_t size = int32_t(data.size()) - round * 7777;
            mf_reset(&mf, data.data() + round * 7777, size, 16, f.hash_len, tree, 24, 96);
            const uint8_t* buf = mf.buf;
            const int32_t history = 20000;
            mf_insert_to(&mf, history);
            // Items end every 100,000 bytes: limits shrink towards them.
            size_t reports = 0;
            for (int32_t pos = history; pos < size;) {
                int32_t item_end = std::min<int32_t>(size, (pos / 100000 + 1) * 100000);
                int limit = int(std::min<int32_t>(257, item_end - pos));
                zok::pack::Match found[64];
                int n = limit >= 3 ? mf_all(&mf, pos, limit, 24, 96, found, 64) : 0;
                if (limit < 3) mf_insert_to(&mf, pos + 1);
                int previous = 0;
                for (int k = 0; k < n; ++k) {
                    const zok::pack::Match& m = found[k];
                    ASSERT_GE(m.dist, 1) << pos;
                    ASSERT_LE(int32_t(m.dist), pos) << pos;
                    ASSERT_EQ(zok::pack::match_length(buf, pos, pos - m.dist, limit), m.len)
                        << (tree ? "tree" : "chain") << " at " << pos << " distance " << m.dist;
                    ASSERT_GT(m.len, previous) << pos;
                    previous = m.len;
                    ++reports;
                }
                int32_t next = pos + 1;
                if (n > 0 && found[n - 1].len >= 96) next = pos + found[n - 1].len;
                mf_insert_to(&mf, next);
                pos = next;
            }
            EXPECT_GT(reports, 100000u) << tree << " " << f.hash_len;
        }
    }
}

TEST(PackHuffman, LengthsStayWithinLimitAndFormACompleteCode) {
    // Fibonacci weights would need codes of 40 bits without the limit.
    std::vector<uint32_t> fib(40);
    fib[0] = fib[1] = 1;
    for (size_t i = 2; i < fib.size(); ++i) fib[i] = fib[i - 1] + fib[i - 2];
    std::vector<uint32_t> flat(298, 3);
    std::vector<uint32_t> sparse(48, 0);
    sparse[5] = 9;
    sparse[40] = 1;
    for (const auto* freq : {&fib, &flat, &sparse}) {
        std::vector<uint8_t> len(freq->size());
        pk::huffman_lengths(freq->data(), int(freq->size()), 15, len.data());
        double kraft = 0;
        for (size_t i = 0; i < len.size(); ++i) {
            EXPECT_LE(len[i], 15);
            EXPECT_EQ(len[i] == 0, (*freq)[i] == 0) << i;
            if (len[i]) kraft += std::ldexp(1.0, -len[i]);
        }
        EXPECT_DOUBLE_EQ(kraft, 1.0);
    }
    uint32_t one[3] = {0, 7, 0};
    uint8_t len1[3];
    pk::huffman_lengths(one, 3, 15, len1);
    EXPECT_EQ(len1[1], 1); // a lone symbol still takes one bit
}

TEST(PackRoundTrip, SizesKindsAndLevels) {
    Bytes source = own_source();
    ASSERT_GT(source.size(), 1000u);
    Bytes many_sources;
    for (int i = 0; i < 12; ++i) many_sources.insert(many_sources.end(), source.begin(), source.end());
    struct Case {
        const char* name;
        Bytes data;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"65535 text", text_like(65535, 1)},
        {"65536 text", text_like(65536, 2)},
        {"65537 text", text_like(65537, 3)},
        {"random", random_bytes(150000, 4)},
        {"zeros", Bytes(300000, 0)},
        {"period 3", text_like(3, 5)},
        {"own source", source},
        {"own source x12", many_sources},
        {"text over two chunks", text_like(2'300'000, 6)},
        {"code", code_like(600'000, 9)},
    };
    {
        Bytes period;
        for (int i = 0; i < 100000; ++i) period.push_back(uint8_t("abc"[i % 3]));
        cases[7].data = period;
    }
    for (const Case& c : cases) {
        for (int level = 1; level <= 5; ++level) {
            if (c.data.size() > 1'000'000 && level >= 4) continue; // slow levels: one chunk is enough
            zok::pack::Packer p;
            Bytes packed = pack(&p, c.data, false, level);
            Decoder d;
            Bytes out = d.unpack(packed, false, c.data.size());
            ASSERT_TRUE(out == c.data) << c.name << " level " << level;
            if (c.data.size() >= 100000 && std::string(c.name) != "random") {
                EXPECT_LT(packed.size(), c.data.size() / 3) << c.name << " level " << level;
            }
            if (std::string(c.name) == "random") {
                EXPECT_LT(packed.size(), c.data.size() + c.data.size() / 100 + 64) << level;
            }
        }
    }
}

TEST(PackRoundTrip, UsesEveryMatchKind) {
    Bytes data = text_like(200000, 7);
    for (int level : {3, 5}) {
        zok::pack::Packer p;
        Bytes packed = pack(&p, data, false, level);
        bool seen[4] = {false, false, false, false}; // last match, stored distance, short, long
        bool stored_slot[4] = {false, false, false, false};
        for (const pk::Token& t : p.tokens) {
            if (t.sym == zok::sym_repeat_last) seen[0] = true;
            if (t.sym >= zok::sym_stored_distance && t.sym < zok::sym_short) {
                seen[1] = true;
                stored_slot[t.sym - zok::sym_stored_distance] = true;
            }
            if (t.sym >= zok::sym_short && t.sym < zok::sym_new_tables) seen[2] = true;
            if (t.sym >= zok::sym_long) seen[3] = true;
        }
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(seen[k]) << "kind " << k << " level " << level;
            EXPECT_TRUE(stored_slot[k]) << "stored slot " << k << " level " << level;
        }
        Decoder d;
        ASSERT_TRUE(d.unpack(packed, false, data.size()) == data) << level;
    }
}

// The near-optimal parse takes each window's bytes for text or for binary
// data and searches them differently: windows of both kinds in turn, some
// shorter than a window, and matches across the change, unpack to the
// input.
TEST(PackRoundTrip, TextAndBinaryWindowsInTurn) {
    const Bytes text = text_like(70000, 10);
    const Bytes code = code_like(90000, 11);
    ASSERT_TRUE(pk::looks_like_text(text.data(), pk::text_probe_bytes));
    ASSERT_FALSE(pk::looks_like_text(code.data(), pk::text_probe_bytes));
    Bytes data;
    for (size_t piece : {20000u, 50000u, 9000u, 70000u}) {
        data.insert(data.end(), text.begin(), text.begin() + long(piece));
        data.insert(data.end(), code.begin(), code.begin() + long(piece));
    }
    // A copy of all of it, from a history that ends in either kind.
    const Bytes once = data;
    data.insert(data.end(), once.begin() + 1000, once.end());
    zok::pack::Packer p;
    Bytes packed = pack(&p, data, false, 5);
    Decoder d;
    ASSERT_TRUE(d.unpack(packed, false, data.size()) == data);
    EXPECT_LT(packed.size(), data.size() / 4);
}

TEST(PackSolid, EntriesMatchIntoEarlierOnesAndSwitchTables) {
    Bytes text = text_like(40000, 8);
    Bytes edited = text;
    for (size_t i = 0; i < edited.size(); i += 997) edited[i] ^= 0x20;
    std::vector<Bytes> entries = {text,           {},       edited, random_bytes(20000, 9),
                                  Bytes{'x'},     own_source(), text_like(70000, 10), Bytes(5000, 0)};
    for (int level = 1; level <= 5; ++level) {
        zok::pack::Packer p;
        Decoder d;
        size_t total_packed = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            Bytes packed = pack(&p, entries[i], i > 0, level);
            total_packed += packed.size();
            ASSERT_TRUE(d.unpack(packed, i > 0, entries[i].size()) == entries[i])
                << "entry " << i << " level " << level;
            if (i == 2) { // nearly a copy of entry 0: a few bytes per edit
                EXPECT_LT(packed.size(), 1000u) << level;
            }
        }
        EXPECT_GT(total_packed, 0u);
    }
}

TEST(PackSolid, SolidNeedsAStreamToContinue) {
    zok::pack::Packer p;
    Bytes out;
    zok::pack::PackOptions o;
    EXPECT_FALSE(zok::pack::pack_item(&p, nullptr, 0, true, o, &out));
}

// An item whose packed data fills the input buffer exactly at its end
// (8,192 + k x 8,160 bytes) makes the decoder's last refill come back empty,
// after which nothing behind the last symbol is read. The next item of the
// group must still get its tables.
TEST(PackSolid, ItemEndingOnARefillBoundaryHandsOverTables) {
    for (int k : {0, 1, 2}) {
        size_t target = 8192 + size_t(k) * 8160;
        // Random data packs to about its own size: walk its length until the
        // packed size lands on the boundary.
        Bytes data;
        Bytes packed;
        size_t n = target - 200;
        for (int tries = 0; tries < 2000; ++tries, ++n) {
            zok::pack::Packer probe;
            data = random_bytes(n, 11);
            packed = pack(&probe, data, false, 3);
            if (packed.size() >= target) break;
        }
        ASSERT_EQ(packed.size(), target) << "no length hit the boundary for k = " << k;
        zok::pack::Packer p;
        Bytes first = pack(&p, data, false, 3);
        ASSERT_EQ(first.size(), target);
        Bytes next = text_like(30000, 12); // statistics unlike the random item
        Bytes second = pack(&p, next, true, 3);
        Decoder d;
        ASSERT_TRUE(d.unpack(first, false, data.size()) == data) << k;
        ASSERT_TRUE(d.unpack(second, true, next.size()) == next) << k;
    }
}

// When bytes follow an item's packed data (padding), the decoder decodes
// one symbol behind the last one and reads a table header if it is the
// new-tables symbol. With the guard the stream ends in a symbol it drops.
TEST(PackSolid, GuardedItemToleratesTrailingBytes) {
    std::vector<Bytes> paddings = {Bytes(15, 0x00), Bytes(15, 0xFF), random_bytes(15, 13),
                                   random_bytes(9, 14)};
    for (bool audio : {false, true}) {
        for (const Bytes& pad : paddings) {
            zok::pack::Packer p;
            Decoder d;
            Bytes a = audio ? audio_like(20000, 2, 15) : text_like(20000, 15);
            Bytes b = audio ? audio_like(20000, 2, 16) : random_bytes(20000, 16);
            Bytes c = text_like(20000, 17);
            Bytes pa = pack(&p, a, false, 3, audio, true);
            Bytes pb = pack(&p, b, true, 3, audio, true);
            Bytes pc = pack(&p, c, true, 3, audio, true);
            pa.insert(pa.end(), pad.begin(), pad.end());
            pb.insert(pb.end(), pad.begin(), pad.end());
            ASSERT_TRUE(d.unpack(pa, false, a.size()) == a) << audio;
            ASSERT_TRUE(d.unpack(pb, true, b.size()) == b) << audio;
            ASSERT_TRUE(d.unpack(pc, true, c.size()) == c) << audio;
        }
    }
}

TEST(PackHeader, DeltaFormOnlyOverDefinedPreviousLengths) {
    zok::pack::Packer p;
    uint32_t freq[zok::table_lengths_size] = {0};
    for (int i = 0; i < 300; ++i) freq[i] = uint32_t(1 + i % 7);
    uint8_t lz[zok::table_lengths_size], au[zok::table_lengths_size];
    pk::build_lengths(freq, false, 1, lz);
    pk::build_lengths(freq, true, 4, au);
    struct Step {
        bool audio;
        int channels;
        bool delta_allowed;
    };
    // After the reset all 1,028 previous lengths are zero, so any size may
    // follow; after that only a table no larger than the last one.
    Step steps[] = {{false, 1, true}, {true, 4, false}, {true, 2, true}, {true, 3, false},
                    {false, 1, true}, {false, 1, true}};
    size_t first_size = 0;
    for (const Step& s : steps) {
        Bytes out;
        pk::BitWriter w;
        w.out = &out;
        pk::write_table_header(&w, &p, s.audio, s.channels, s.audio ? au : lz);
        pk::flush_bits(&w);
        ASSERT_FALSE(out.empty());
        if (first_size == 0) first_size = out.size();
        bool delta = (out[0] & 0x40) != 0;
        EXPECT_EQ(out[0] >> 7, s.audio ? 1 : 0);
        if (!s.delta_allowed) {
            EXPECT_FALSE(delta) << s.channels;
        }
    }
    // The same tables again: the delta form (all differences 0) wins.
    Bytes out;
    pk::BitWriter w;
    w.out = &out;
    pk::write_table_header(&w, &p, false, 1, lz);
    pk::flush_bits(&w);
    EXPECT_NE(out[0] & 0x40, 0);
    EXPECT_LT(out.size(), first_size);
}

TEST(PackAudio, ChannelCountsAndModeSwitches) {
    for (int channels = 1; channels <= 4; ++channels) {
        Bytes data = audio_like(60000 / size_t(channels), channels, 20 + uint32_t(channels));
        zok::pack::Packer plain, audio;
        Bytes lz = pack(&plain, data, false, 3, false);
        Bytes au = pack(&audio, data, false, 3, true);
        EXPECT_TRUE(audio.tables.audio) << channels;
        EXPECT_EQ(audio.tables.channels, channels);
        EXPECT_LT(au.size(), lz.size()) << channels;
        Decoder d;
        ASSERT_TRUE(d.unpack(au, false, data.size()) == data) << channels;
    }
    // One stream: text, stereo samples, text, four-channel samples, one
    // channel; then solid items that switch again.
    Bytes mixed = text_like(40000, 30);
    for (const Bytes& part : {audio_like(20000, 2, 31), text_like(30000, 32), audio_like(10000, 4, 33),
                              audio_like(30000, 1, 34)})
        mixed.insert(mixed.end(), part.begin(), part.end());
    std::vector<Bytes> items = {mixed, audio_like(9000, 3, 35), text_like(20000, 36), audio_like(9000, 3, 37)};
    for (int level : {1, 3, 5}) {
        zok::pack::Packer p;
        Decoder d;
        for (size_t i = 0; i < items.size(); ++i) {
            Bytes packed = pack(&p, items[i], i > 0, level, true);
            ASSERT_TRUE(d.unpack(packed, i > 0, items[i].size()) == items[i])
                << "item " << i << " level " << level;
        }
    }
}

} // namespace
