// unpack_test.cpp - the decompressor against streams built bit by bit.
//
// Every stream here comes from the bit writer and canonical codes of the test
// itself, never from an encoder of ours, so a mistake shared by encoder and
// decoder cannot hide. Expected outputs are worked out by hand (or by a plain
// byte-wise copy over a string) from the format's rules.
#include "archive/unpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/bit_writer.h"

namespace {

using zok_test::Alphabet;
using zok_test::BitWriter;
using Bytes = std::vector<uint8_t>;

constexpr unsigned kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                      2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr unsigned kDistanceBits[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                        7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr unsigned kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// ---- building streams -----------------------------------------------------------

// Opens a table header whose 19 code-length symbols all get 5-bit codes, so
// code-length symbol c is written as c in 5 bits.
void put_header_start(BitWriter& w, bool audio, unsigned channels, bool keep) {
    w.put(audio, 1);
    w.put(keep, 1);
    if (audio) w.put(channels - 1, 2);
    for (int i = 0; i < 19; ++i) w.put(5, 4);
}

// The lengths as plain deltas against previous (empty: all 0).
void put_lengths(BitWriter& w, const Bytes& lengths, const Bytes& previous = {}) {
    for (size_t i = 0; i < lengths.size(); ++i)
        w.put((lengths[i] - (i < previous.size() ? previous[i] : 0)) & 15, 5);
}

Bytes lz_lengths(uint8_t main, uint8_t distance, uint8_t repeat) {
    Bytes l(298, main);
    l.insert(l.end(), 48, distance);
    l.insert(l.end(), 28, repeat);
    return l;
}

// Writes LZ symbols for tables in which every symbol of an alphabet has the
// same length, so a symbol's code is its number.
struct Lz {
    BitWriter& w;
    unsigned main_bits = 9, distance_bits = 6, repeat_bits = 5;

    void header(bool keep = false) {
        put_header_start(w, false, 1, keep);
        put_lengths(w, lz_lengths(uint8_t(main_bits), uint8_t(distance_bits), uint8_t(repeat_bits)));
    }
    void sym(unsigned s) { w.put(s, main_bits); }
    void lit(const std::string& text) {
        for (char c : text) sym(uint8_t(c));
    }
    void short_match(unsigned code, unsigned extra) {
        sym(261 + code);
        w.put(extra, kShortBits[code]);
    }
    void long_match(unsigned length_code, unsigned length_extra, unsigned distance_code,
                    unsigned distance_extra) {
        sym(270 + length_code);
        w.put(length_extra, kLengthBits[length_code]);
        w.put(distance_code, distance_bits);
        if (distance_code < 32) w.put(distance_extra, kDistanceBits[distance_code]);
    }
    void stored(unsigned s, unsigned repeat_code, unsigned extra) {
        sym(s);
        w.put(repeat_code, repeat_bits);
        w.put(extra, kLengthBits[repeat_code]);
    }
};

// Byte-wise match copy over an expected output; positions before the start
// are the cleared window.
void copy(Bytes& out, size_t distance, size_t length) {
    for (size_t i = 0; i < length; ++i)
        out.push_back(distance <= out.size() ? out[out.size() - distance] : 0);
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---- running the decompressor -------------------------------------------------

struct Result {
    Bytes out;
    std::vector<size_t> pieces;
    std::vector<size_t> requests;
    std::vector<uint32_t> positions_at_refill; // read position seen by read_packed
};

struct Source {
    const Bytes* data;
    size_t at;
    size_t deliverable; // bytes read_packed hands out in all
    Result* result;
    const zok::Unpacker* u;
};

size_t source_read(void* context, uint8_t* destination, size_t count) {
    auto* s = static_cast<Source*>(context);
    s->result->requests.push_back(count);
    s->result->positions_at_refill.push_back(s->u->read_position);
    size_t left = std::min(s->data->size(), s->deliverable) - std::min(s->at, s->data->size());
    size_t n = std::min(count, left);
    std::memcpy(destination, s->data->data() + s->at, n);
    s->at += n;
    return n;
}

void sink_write(void* context, const uint8_t* data, size_t count) {
    auto* s = static_cast<Source*>(context);
    s->result->pieces.push_back(count);
    s->result->out.insert(s->result->out.end(), data, data + count);
}

class UnpackTest : public ::testing::Test {
protected:
    std::unique_ptr<zok::Unpacker> u{new zok::Unpacker()};
    // Bytes no stream has written are not zero, so that only what the
    // decompressor clears reads as zero.
    Bytes window = Bytes(zok::unpack_window_size, 0xAA);
    Bytes input = Bytes(zok::unpack_input_size, 0x55);

    Result run(const Bytes& stream, int32_t count, bool solid = false,
               size_t deliverable = SIZE_MAX) {
        Result r;
        Source s{&stream, 0, deliverable, &r, u.get()};
        zok::UnpackIo io{source_read, sink_write, &s};
        zok::unpack_file(u.get(), window.data(), window.size(), input.data(), solid, count, io);
        return r;
    }
};

// ---- decode tables ---------------------------------------------------------------

// The decoding rules written out plainly (linear search), as the reference
// for the lookup tables and the binary search.
unsigned reference_decode(const Bytes& lengths, unsigned lookahead, unsigned* length) {
    unsigned count[16] = {};
    for (uint8_t l : lengths) ++count[l];
    count[0] = 0;
    uint32_t limits[16] = {}, positions[16] = {};
    uint64_t acc = 0;
    for (unsigned k = 1; k < 16; ++k) {
        acc = (acc + count[k]) * 2;
        limits[k] = std::min<uint64_t>(acc << (15 - k), 65535);
        positions[k] = positions[k - 1] + count[k - 1];
    }
    std::vector<unsigned> symbols;
    for (unsigned k = 1; k < 16; ++k)
        for (unsigned s = 0; s < lengths.size(); ++s)
            if (lengths[s] == k) symbols.push_back(s);
    unsigned v = lookahead & 0xFFFE;
    unsigned k = 1;
    while (k < 15 && v >= limits[k]) ++k;
    unsigned i = (positions[k] + ((v - limits[k - 1]) >> (16 - k))) & 0xFFFF;
    if (i >= lengths.size()) i = 0;
    *length = k;
    // Unfilled positions of an incomplete code give the first entry; a table
    // without codes gives symbol 0.
    if (i >= symbols.size()) return symbols.empty() ? 0 : symbols[0];
    return symbols[i];
}

TEST(UnpackDecodeTable, LookupAndSearchFollowTheRulesOnEveryLookahead) {
    std::mt19937 rng(7);
    std::vector<std::pair<const char*, Bytes>> cases = {
        {"complete", {2, 1, 3, 3}},
        {"incomplete", {0, 2, 0, 0, 3}},
        {"oversubscribed", {2, 2, 2, 2, 2, 1, 1}},
        {"no code", Bytes(19, 0)},
        {"single code of 1 bit", {0, 0, 1}},
        {"lengths 1 to 15", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15}},
        {"deep incomplete", {15, 14, 13, 0, 12}},
    };
    for (int n : {19, 28, 48, 257, 298}) {
        Bytes random(size_t(n), 0);
        for (auto& l : random) l = uint8_t(rng() % 16);
        cases.push_back({"random", random});
        for (auto& l : random) l = uint8_t(rng() % 3 == 0 ? 0 : 7 + rng() % 9);
        cases.push_back({"random long", random});
    }
    for (const auto& [name, lengths] : cases) {
        SCOPED_TRACE(name);
        zok::DecodeTable<298, 11> big;
        zok::DecodeTable<298, 4> narrow;
        std::memset(&big, 0x5A, sizeof big); // stale contents must not show
        zok::build_decode_table(lengths.data(), unsigned(lengths.size()), big);
        zok::build_decode_table(lengths.data(), unsigned(lengths.size()), narrow);
        for (unsigned v = 0; v < 65536; ++v) {
            unsigned want_length, got_length, narrow_length;
            unsigned want = reference_decode(lengths, v, &want_length);
            unsigned got = zok::decode_lookahead(big, v, &got_length);
            unsigned got_narrow = zok::decode_lookahead(narrow, v, &narrow_length);
            ASSERT_EQ(got, want) << "lookahead " << v;
            ASSERT_EQ(got_length, want_length) << "lookahead " << v;
            ASSERT_EQ(got_narrow, want) << "lookahead " << v;
            ASSERT_EQ(narrow_length, want_length) << "lookahead " << v;
        }
    }
}

TEST(UnpackDecodeTable, CanonicalCodesOfACompleteCodeDecodeToTheirSymbols) {
    Bytes lengths = {2, 0, 2, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15};
    zok_test::Alphabet a(lengths);
    zok::DecodeTable<32, 9> t;
    zok::build_decode_table(lengths.data(), unsigned(lengths.size()), t);
    for (unsigned s = 0; s < lengths.size(); ++s) {
        if (lengths[s] == 0) continue;
        for (unsigned tail : {0u, 0x7FFFu, 0x5555u}) {
            unsigned look = ((a.codes[s] << (16 - lengths[s])) | (tail >> lengths[s])) & 0xFFFF;
            unsigned length;
            EXPECT_EQ(zok::decode_lookahead(t, look, &length), s);
            EXPECT_EQ(length, lengths[s]);
        }
    }
}

// ---- LZ symbols ------------------------------------------------------------------

struct MatchCase {
    const char* name;
    void (*write)(Lz&);
    Bytes (*expected)();
};

const MatchCase kMatchCases[] = {
    {"literals", [](Lz& z) { z.lit("abc"); }, [] { return text("abc"); }},
    {"short match", [](Lz& z) { z.lit("abcd"), z.short_match(0, 2); },
     [] { return text("abcdbc"); }},
    {"long match overlapping its source",
     [](Lz& z) { z.lit("abcd"), z.long_match(9, 1, 3, 0); },
     [] {
         Bytes e = text("abcd");
         copy(e, 4, 14);
         return e;
     }},
    {"distance 1 repeats the previous byte", [](Lz& z) { z.lit("a"), z.long_match(5, 0, 0, 0); },
     [] { return text("aaaaaaaaa"); }},
    {"distance of 8192 or more adds 1, copying from the cleared window",
     [](Lz& z) { z.lit("ab"), z.long_match(1, 0, 26, 0), z.lit("!"); },
     [] { return text(std::string("ab\0\0\0\0\0!", 8)); }},
    {"distance 65536 reaches the farthest history, without bonus",
     [](Lz& z) { z.lit("xyz"), z.long_match(0, 0, 31, 0x3FFF), z.lit("q"); },
     [] { return text(std::string("xyz\0\0\0q", 7)); }},
    {"distance codes 32 to 47 read no extra bits and reach 65536",
     [](Lz& z) { z.lit("xy"), z.long_match(0, 0, 40, 0), z.lit("q"); },
     [] { return text(std::string("xy\0\0\0q", 6)); }},
    {"symbol 256 right after a reset copies nothing", [](Lz& z) { z.sym(256), z.lit("a"); },
     [] { return text("a"); }},
    {"symbol 256 repeats the last match",
     [](Lz& z) { z.lit("abc"), z.short_match(0, 1), z.sym(256); },
     [] { return text("abcbcbc"); }},
    {"ring slots not written since a reset hold 0",
     [](Lz& z) { z.stored(258, 0, 0), z.lit("k"); },
     [] { return text(std::string("\0\0k", 3)); }},
    {"stored distances: 257 the latest, 260 the fourth latest",
     [](Lz& z) {
         z.lit("abcdefgh");
         for (unsigned extra : {3u, 2u, 1u, 0u}) z.short_match(0, extra); // distances 4, 3, 2, 1
         z.stored(260, 0, 0);  // 4, length 2
         z.stored(259, 1, 0);  // 2, length 3
         z.stored(257, 8, 1);  // 2, length 11
     },
     [] {
         Bytes e = text("abcdefgh");
         for (size_t d : {4, 3, 2, 1}) copy(e, d, 2);
         copy(e, 4, 2);
         copy(e, 2, 3);
         copy(e, 2, 11);
         return e;
     }},
    {"stored distances of 257 and 8192 or more add 1 and 2",
     [](Lz& z) {
         z.lit("a");
         z.long_match(0, 0, 16, 43); // distance 300, length 3
         z.stored(257, 0, 0);        // 300: length 2 + 1
         z.long_match(0, 0, 26, 0);  // distance 8193, length 3 + 1
         z.stored(257, 0, 0);        // 8193: length 2 + 2
         z.lit("z");
     },
     [] { return text(std::string("a\0\0\0\0\0\0\0\0\0\0\0\0\0\0z", 16)); }},
};

TEST_F(UnpackTest, EveryKindOfSymbolProducesItsBytes) {
    for (const MatchCase& m : kMatchCases) {
        SCOPED_TRACE(m.name);
        BitWriter w;
        Lz z{w};
        z.header();
        m.write(z);
        Bytes want = m.expected();
        Result r = run(w.bytes, int32_t(want.size()));
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.pieces, std::vector<size_t>{want.size()});
    }
}

// Every code of the length, distance and short-distance tables, with its
// smallest and its largest field, gives the value the format assigns it.
// The values come from the field widths alone: the codes cover their range
// from 0 without a gap, each beginning where the one before ends.
TEST_F(UnpackTest, EveryLengthAndDistanceCodeCoversItsRange) {
    auto bases = [](const unsigned* bits, unsigned n) {
        std::vector<unsigned> base(n);
        for (unsigned c = 1; c < n; ++c) base[c] = base[c - 1] + (1u << bits[c - 1]);
        return base;
    };
    const std::vector<unsigned> length_base = bases(kLengthBits, 28),
                                distance_base = bases(kDistanceBits, 32),
                                short_base = bases(kShortBits, 8);
    BitWriter w;
    Lz z{w};
    z.header();
    Bytes want;
    auto literal = [&](uint8_t c) {
        z.sym(c);
        want.push_back(c);
    };
    // A history of varied bytes over the whole window, so that a wrong
    // distance copies wrong bytes.
    std::mt19937 rng(5);
    for (int i = 0; i < 66000; ++i) literal(uint8_t(rng()));
    for (unsigned c = 0; c < 28; ++c)
        for (unsigned extra : {0u, (1u << kLengthBits[c]) - 1}) {
            z.long_match(c, extra, 2, 0); // distance 3
            copy(want, 3, 3 + length_base[c] + extra);
            literal('L');
            z.stored(257, c, extra); // distance 3 again, no bonus
            copy(want, 3, 2 + length_base[c] + extra);
            literal('R');
        }
    for (unsigned d = 0; d < 32; ++d)
        for (unsigned extra : {0u, (1u << kDistanceBits[d]) - 1}) {
            size_t distance = 1 + distance_base[d] + extra;
            z.long_match(0, 0, d, extra);
            // 8,192 and more add 1; 65,536 is the 16-bit distance 0 and does not.
            copy(want, distance, distance >= 8192 && distance < 65536 ? 4 : 3);
            literal('D');
        }
    for (unsigned c = 0; c < 8; ++c)
        for (unsigned extra : {0u, (1u << kShortBits[c]) - 1}) {
            z.short_match(c, extra);
            copy(want, 1 + short_base[c] + extra, 2);
            literal('S');
        }
    Result r = run(w.bytes, int32_t(want.size()));
    ASSERT_EQ(r.out.size(), want.size());
    auto first = std::mismatch(r.out.begin(), r.out.end(), want.begin());
    EXPECT_TRUE(first.first == r.out.end())
        << "first wrong byte at " << first.first - r.out.begin();
}

TEST_F(UnpackTest, CountEndsTheLoopButALastMatchIsCopiedInFull) {
    BitWriter w;
    Lz z{w};
    z.header();
    z.lit("ab");
    z.long_match(2, 0, 1, 0); // 5 bytes at distance 2
    z.lit("c");
    EXPECT_EQ(run(w.bytes, 3).out, text("abababa"));
}

TEST_F(UnpackTest, CountZeroStillReadsTheHeadersAndFlushesNothing) {
    BitWriter w;
    Lz z{w};
    z.header();
    z.sym(269); // a header right behind the (empty) item
    z.main_bits = 10;
    z.header();
    Result r = run(w.bytes, 0);
    EXPECT_TRUE(r.out.empty());

    // The next item of the group starts with the trailing header's tables.
    BitWriter next;
    Lz n{next, 10};
    n.lit("ok");
    EXPECT_EQ(run(next.bytes, 2, true).out, text("ok"));
}

TEST_F(UnpackTest, SolidItemsShareWindowHistoryAndTables) {
    BitWriter first;
    Lz a{first};
    a.header();
    a.lit("ab");
    a.short_match(0, 1); // "ab" again
    a.sym(269);          // tables for the next item, placed behind this one
    a.main_bits = 10;
    a.header();
    EXPECT_EQ(run(first.bytes, 4).out, text("abab"));

    BitWriter second;
    Lz b{second, 10};
    b.sym(256);                // the last match of the first item
    b.long_match(0, 0, 3, 0);  // 3 bytes from 4 back
    b.lit("!");
    Bytes want = text("abab");
    copy(want, 2, 2);
    copy(want, 4, 3);
    want.push_back('!');
    EXPECT_EQ(run(second.bytes, 6, true).out, Bytes(want.begin() + 4, want.end()));

    // Without a new header the tables simply stay.
    BitWriter third;
    Lz c{third, 10};
    c.lit("Z");
    EXPECT_EQ(run(third.bytes, 1, true).out, text("Z"));
}

TEST_F(UnpackTest, SolidItemsKeepTheOrderOfTheDistanceRing) {
    // Five matches over distinct bytes leave the ring counter one past a
    // multiple of four, so the ring's slots are rotated against the order
    // of the distances.
    struct Far {
        unsigned code, extra, distance;
    };
    const Far matches[] = {{8, 3, 20}, {7, 0, 13}, {5, 0, 7}, {6, 2, 11}, {8, 0, 17}};
    BitWriter first;
    Lz a{first};
    a.header();
    a.lit("abcdefghijklmnopqrstuvwxyz");
    Bytes want = text("abcdefghijklmnopqrstuvwxyz");
    char digit = '0';
    for (const Far& m : matches) {
        a.long_match(0, 0, m.code, m.extra); // 3 bytes
        copy(want, m.distance, 3);
        a.lit(std::string(1, digit));
        want.push_back(uint8_t(digit++));
    }
    EXPECT_EQ(run(first.bytes, int32_t(want.size())).out, want);

    // The fourth latest distance, four times: each use makes its distance
    // the latest, so they come as 13, 7, 11 and 17; then the last match
    // again.
    BitWriter second;
    Lz b{second};
    const size_t before = want.size();
    for (unsigned distance : {13u, 7u, 11u, 17u}) {
        b.stored(260, 0, 0); // 2 bytes
        copy(want, distance, 2);
        b.lit("-");
        want.push_back('-');
    }
    b.sym(256);
    copy(want, 17, 2);
    EXPECT_EQ(run(second.bytes, int32_t(want.size() - before), true).out,
              Bytes(want.begin() + long(before), want.end()));
}

// The loop takes a whole step from one fill of its bit buffer and looks the
// next main code up before it fills again. The longest steps, codes of 15
// bits (beyond every lookup table's index, so they are searched) with the
// widest fields behind them, must decode in every bit alignment, and so
// must an 11-bit main code right behind them. A model of the match history
// gives the expected bytes.
TEST_F(UnpackTest, FifteenBitCodesWithTheirWidestFieldsDecodeInEveryAlignment) {
    Bytes main(298, 0), distance(48, 0), repeat(28, 0);
    main['a'] = 2;
    main['c'] = 3;
    for (unsigned s = 'd'; s < 'd' + 16; ++s) main[s] = 11; // 's' has the code 01100001111
    for (unsigned s : {unsigned('b'), 256u, 257u, 268u, 270u, 297u}) main[s] = 15;
    distance[3] = 15;
    distance[30] = 15;
    distance[31] = 10;
    distance[20] = 2;
    repeat[27] = 15;
    repeat[0] = 2;
    zok_test::Alphabet m(main), d(distance), r(repeat);
    Bytes lengths = main;
    lengths.insert(lengths.end(), distance.begin(), distance.end());
    lengths.insert(lengths.end(), repeat.begin(), repeat.end());

    BitWriter w;
    put_header_start(w, false, 1, false);
    put_lengths(w, lengths);
    Bytes want;
    uint32_t ring[4] = {0, 0, 0, 0}, counter = 0, last_length = 0;
    auto match = [&](uint32_t dist, uint32_t length) {
        ring[counter++ & 3] = dist & 0xFFFF;
        last_length = length;
        copy(want, dist, length);
    };
    auto literal = [&](char c) {
        m.put(w, uint8_t(c));
        want.push_back(uint8_t(c));
    };
    for (int round = 0; round < 16; ++round) {
        // 2 or 3 bits per literal: the steps below start at every offset.
        for (int i = 0; i < round; ++i) literal(i % 3 == 2 ? 'c' : 'a');
        literal('b');
        m.put(w, 297), w.put(31, 5); // length 224 + 3 + 31
        d.put(w, 30), w.put(0x3FFF, 14); // distance 24,577 + 16,383: 49 bits in all
        match(40960, 259);
        literal('s');
        m.put(w, 297), w.put(17, 5);
        d.put(w, 31), w.put(0x3FFF, 14); // 65,536: no bonus; a 10-bit code, 44 bits in all
        match(65536, 244);
        literal('s');
        m.put(w, 297), w.put(17, 5);
        d.put(w, 3); // distance 4
        match(4, 244);
        m.put(w, 270);
        d.put(w, 20), w.put(300, 9); // distance 1,325
        match(1325, 3);
        m.put(w, 257);
        r.put(w, 27), w.put(31, 5); // 224 + 2 + 31, + 1 for a distance of 257 or more
        match(ring[(counter - 1) & 3], 258);
        m.put(w, 256);
        match(ring[(counter - 1) & 3], last_length);
        m.put(w, 268), w.put(63, 6); // short: distance 193 + 63
        match(256, 2);
        m.put(w, 257);
        r.put(w, 0); // 2, + 1 for a distance of 257 or more: none at 256
        match(ring[(counter - 1) & 3], 2);
    }
    literal('a');
    Result got = run(w.bytes, int32_t(want.size()));
    EXPECT_EQ(got.out, want);
}

// A stream of random steps of every kind, with a model of the decoder's
// match history beside it for the expected bytes.
struct RandomSteps {
    Bytes want;
    uint32_t ring[4] = {0, 0, 0, 0};
    uint32_t counter = 0, last_length = 0;
    std::mt19937 rng{11};

    void match(uint32_t distance, uint32_t length) { // distance 0 stands for 65,536
        ring[counter++ & 3] = distance & 0xFFFF;
        last_length = length;
        copy(want, distance == 0 ? 65536 : distance, length);
    }
    // One step into z; matches reach at most as far back as there are bytes.
    void step(Lz& z) {
        const unsigned kind = rng() % 8;
        if (kind < 3 || want.size() < 70000) {
            uint8_t c = uint8_t(rng());
            z.sym(c);
            want.push_back(c);
        } else if (kind < 5) {
            unsigned lc = rng() % 28, le = rng() & ((1u << kLengthBits[lc]) - 1);
            unsigned dc = rng() % 32, de = rng() & ((1u << kDistanceBits[dc]) - 1);
            static const std::vector<unsigned> lbase = bases(kLengthBits, 28),
                                               dbase = bases(kDistanceBits, 32);
            z.long_match(lc, le, dc, de);
            uint32_t distance = (1 + dbase[dc] + de) & 0xFFFF;
            match(distance, 3 + lbase[lc] + le + (distance >= 8192 ? 1 : 0));
        } else if (kind == 5 && counter >= 4) {
            unsigned back = rng() % 4, rc = rng() % 28, re = rng() & ((1u << kLengthBits[rc]) - 1);
            static const std::vector<unsigned> lbase = bases(kLengthBits, 28);
            z.stored(257 + back, rc, re);
            uint32_t distance = ring[(counter - 1 - back) & 3];
            match(distance, 2 + lbase[rc] + re + (distance >= 8192 ? 1 : 0) +
                                (distance >= 257 ? 1 : 0));
        } else if (kind == 6) {
            unsigned sc = rng() % 8, se = rng() & ((1u << kShortBits[sc]) - 1);
            static const std::vector<unsigned> sbase = bases(kShortBits, 8);
            z.short_match(sc, se);
            match(1 + sbase[sc] + se, 2);
        } else if (last_length > 0) {
            z.sym(256);
            match(ring[(counter - 1) & 3], last_length);
        }
    }
    static std::vector<unsigned> bases(const unsigned* bits, unsigned n) {
        std::vector<unsigned> base(n);
        for (unsigned c = 1; c < n; ++c) base[c] = base[c - 1] + (1u << bits[c - 1]);
        return base;
    }
};

// Unpacked into the smallest window, a stream many windows long moves its
// history to the front again and again; matches of every kind and reach,
// 65,536 bytes back too, across every move and into a solid item behind
// it, give the same bytes as in the programs' window, and those of the
// model.
TEST_F(UnpackTest, HistoryMovesToTheFrontOfAFullWindow) {
    BitWriter first, second;
    Lz a{first}, b{second}; // the solid item goes on with the tables and the history
    RandomSteps steps;
    a.header();
    while (steps.want.size() < 5 * zok::unpack_window_min) steps.step(a);
    const size_t first_size = steps.want.size();
    while (steps.want.size() < first_size + 300000) steps.step(b);

    for (size_t size : {zok::unpack_window_min, zok::unpack_window_size}) {
        SCOPED_TRACE(size);
        window.assign(size, 0xAA);
        Result a = run(first.bytes, int32_t(first_size));
        ASSERT_EQ(a.out.size(), first_size);
        EXPECT_TRUE(std::equal(a.out.begin(), a.out.end(), steps.want.begin()));
        Result b = run(second.bytes, int32_t(steps.want.size() - first_size), true);
        ASSERT_EQ(b.out.size(), steps.want.size() - first_size);
        EXPECT_TRUE(std::equal(b.out.begin(), b.out.end(), steps.want.begin() + long(first_size)));
    }
}

// Damaged copies of such a stream (bits flipped, bytes cut off) give the
// same bytes, and stop at the same point, whatever the window's size.
TEST_F(UnpackTest, DamagedStreamsGiveTheSameBytesInEveryWindow) {
    BitWriter w;
    Lz z{w};
    RandomSteps steps;
    z.header();
    while (steps.want.size() < 400000) steps.step(z);
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        Bytes damaged = w.bytes;
        if (round % 4 == 3) {
            damaged.resize(rng() % damaged.size());
        } else {
            for (int flips = 1 + round % 3; flips > 0; --flips) {
                size_t bit = rng() % (damaged.size() * 8);
                damaged[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
            }
        }
        SCOPED_TRACE(round);
        window.assign(zok::unpack_window_min, 0xAA);
        input.assign(zok::unpack_input_size, 0x55);
        Result small = run(damaged, int32_t(steps.want.size()));
        window.assign(zok::unpack_window_size, 0xAA);
        input.assign(zok::unpack_input_size, 0x55);
        Result large = run(damaged, int32_t(steps.want.size()));
        EXPECT_EQ(small.out, large.out);
        EXPECT_EQ(small.requests, large.requests);
    }
}

// ---- table headers ------------------------------------------------------------------

TEST_F(UnpackTest, HeaderLengthsAreDeltasOnlyWhenTheKeepBitIsSet) {
    BitWriter w;
    Lz z{w, 10};
    z.header();
    z.lit("a");
    z.sym(269);
    put_header_start(w, false, 1, true);
    for (uint8_t l : lz_lengths(15, 0, 0)) w.put(l, 5); // main: 10 + 15 = 9 modulo 16
    z.main_bits = 9;
    z.lit("b");
    z.sym(269);
    z.main_bits = 11;
    z.header(false); // 11 as it is (added to 9 it would be 4)
    z.lit("c");
    EXPECT_EQ(run(w.bytes, 3).out, text("abc"));
}

TEST_F(UnpackTest, RunCodesRepeatAndStopAtTheTableSize) {
    BitWriter w;
    put_header_start(w, false, 1, false);
    w.put(16, 5), w.put(0, 2);      // positions 0-2: nothing before them, so length 0
    w.put(18, 5), w.put(83, 7);     // 3-96: 94 zeros
    w.put(15, 5);                   // 97 'a': 15 bits, so any code in 0-2 would come first
    w.put(16, 5), w.put(0, 2);      // 98-100 'b' 'c' 'd': 15 bits like the one before
    w.put(17, 5), w.put(0, 3);      // 101-103: 3 zeros
    w.put(18, 5), w.put(127, 7);    // 104-241: 138 zeros
    w.put(18, 5), w.put(127, 7);    // 242-373: 132 zeros, the other 6 dropped
    for (unsigned code : {0u, 1u, 2u, 3u, 3u, 2u, 1u, 0u}) w.put(code, 15);
    EXPECT_EQ(run(w.bytes, 8).out, text("abcddcba"));
}

TEST_F(UnpackTest, LengthsBeyondAHeadersTableSizeCarryOver) {
    BitWriter w;
    put_header_start(w, true, 4, false); // 4 channels: 1,028 lengths of 9
    put_lengths(w, Bytes(1028, 9));
    w.put(1, 9), w.put(2, 9); // channels 0 and 1
    w.put(256, 9);
    put_header_start(w, false, 1, true); // LZ, deltas 0: all lengths stay 9
    put_lengths(w, Bytes(374, 0));
    w.put('a', 9);
    w.put(269, 9);
    put_header_start(w, true, 4, true); // channel 3 uses lengths 771-1027
    put_lengths(w, Bytes(1028, 0));
    w.put(3, 9), w.put(4, 9), w.put(5, 9); // channels 2, 3, 0
    // With weights 0 a channel's byte is its previous byte minus the code.
    EXPECT_EQ(run(w.bytes, 6).out, (Bytes{255, 254, 'a', 253, 252, 250}));
}

TEST_F(UnpackTest, ManyHeadersInAValidStreamAllTakeEffect) {
    BitWriter w;
    Lz z{w};
    z.header();
    Bytes want;
    for (int i = 0; i < 300; ++i) {
        z.sym(269);
        z.main_bits = 9 + i % 2;
        z.header();
        z.lit(std::string(1, char('a' + i % 26)));
        want.push_back(uint8_t('a' + i % 26));
    }
    EXPECT_EQ(run(w.bytes, int32_t(want.size())).out, want);
}

// ---- audio mode ------------------------------------------------------------------------

struct AudioCase {
    const char* name;
    void (*write)(BitWriter&);
    Bytes expected;
};

const AudioCase kAudioCases[] = {
    {"two channels rotate; symbol 256 produces nothing and keeps the channel",
     [](BitWriter& w) {
         put_header_start(w, true, 2, false);
         put_lengths(w, Bytes(514, 9));
         w.put(1, 9);
         w.put(256, 9);
         put_header_start(w, true, 2, true);
         put_lengths(w, Bytes(514, 0));
         w.put(2, 9), w.put(1, 9), w.put(2, 9);
     },
     {255, 254, 254, 252}},
    {"fewer channels than the current one restart at channel 0",
     [](BitWriter& w) {
         put_header_start(w, true, 3, false);
         put_lengths(w, Bytes(771, 9));
         w.put(1, 9), w.put(1, 9); // channels 0 and 1; channel 2 is next
         w.put(256, 9);
         put_header_start(w, true, 2, true);
         put_lengths(w, Bytes(514, 0));
         w.put(1, 9); // channel 0 again: 255 - 1
     },
     {255, 255, 254}},
    {"LZ and audio share the window and the match history",
     [](BitWriter& w) {
         Lz z{w};
         z.header();
         z.lit("ab");
         z.short_match(0, 1); // distance 2, length 2
         z.sym(269);
         put_header_start(w, true, 1, false);
         put_lengths(w, Bytes(257, 9));
         w.put(10, 9); // 0 - 10
         w.put(256, 9);
         z.header();
         z.sym(256); // the match from before audio mode, over audio output
     },
     {'a', 'b', 'a', 'b', 246, 'b', 246}},
};

TEST_F(UnpackTest, AudioStreams) {
    for (const AudioCase& a : kAudioCases) {
        SCOPED_TRACE(a.name);
        BitWriter w;
        a.write(w);
        EXPECT_EQ(run(w.bytes, int32_t(a.expected.size())).out, a.expected);
    }
}

TEST(UnpackAudio, PredictionUsesWeightsHistoryAndTheSharedDelta) {
    std::unique_ptr<zok::Unpacker> u{new zok::Unpacker()};
    u->current_channel = 1;
    u->channel_delta = -3; // from the byte just before, of another channel
    zok::AudioChannelState& v = u->channels[1];
    v.last_byte = 100;
    v.last_delta = 5;
    v.delta1 = 2;
    v.delta2 = -4;
    v.delta3 = 7;
    v.weight1 = 3, v.weight2 = -2, v.weight3 = 1, v.weight4 = 16, v.weight5 = -17;
    // History after the shift: delta1 5, delta2 3, delta3 -4, delta4 7.
    // p = 800 + 15 - 6 - 4 + 112 + 51 = 968, predicted 121; 121 - 20 = 101.
    EXPECT_EQ(zok::decode_audio_byte(*u, 20), 101);
    EXPECT_EQ(v.delta1, 5);
    EXPECT_EQ(v.delta2, 3);
    EXPECT_EQ(v.delta3, -4);
    EXPECT_EQ(v.delta4, 7);
    EXPECT_EQ(v.last_delta, 1);
    EXPECT_EQ(u->channel_delta, 1);
    EXPECT_EQ(v.last_byte, 101);
    // d = 160: |160|, |155|, |165|, |157|, |163|, |164|, |156|, |153|, |167|, |163|, |157|
    const uint16_t sums[11] = {160, 155, 165, 157, 163, 164, 156, 153, 167, 163, 157};
    for (int j = 0; j < 11; ++j) EXPECT_EQ(v.error_sum[j], sums[j]) << j;

    // A negative prediction shifts arithmetically: p = -9 gives -2, 0xFE.
    std::unique_ptr<zok::Unpacker> n{new zok::Unpacker()};
    n->channels[0].last_delta = 3;
    n->channels[0].weight1 = -3;
    EXPECT_EQ(zok::decode_audio_byte(*n, 0), 0xFE);
}

TEST(UnpackAudio, WeightsAdaptEvery32BytesTowardTheSmallestErrorSum) {
    struct Case {
        const char* name;
        uint16_t sums[11];
        int16_t weights[5];
        int16_t expected[5];
    } cases[] = {
        {"index 4 raises weight2", {9, 9, 9, 9, 1, 9, 9, 9, 9, 9, 9}, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}},
        {"index 7 lowers weight4", {9, 9, 9, 9, 9, 9, 9, 2, 9, 9, 9}, {0, 0, 0, 5, 0}, {0, 0, 0, 4, 0}},
        {"ties go to the lower index", {9, 3, 9, 9, 9, 9, 9, 9, 9, 9, 3}, {0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}},
        {"index 0 changes nothing", {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},
        {"-16 still drops to -17", {9, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9}, {-16, 0, 0, 0, 0}, {-17, 0, 0, 0, 0}},
        {"-17 drops no further", {9, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9}, {-17, 0, 0, 0, 0}, {-17, 0, 0, 0, 0}},
        {"16 rises no further", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0}, {0, 0, 0, 0, 16}, {0, 0, 0, 0, 16}},
        {"15 still rises to 16", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0}, {0, 0, 0, 0, 15}, {0, 0, 0, 0, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint16_t before : {30, 31}) {
            std::unique_ptr<zok::Unpacker> u{new zok::Unpacker()};
            zok::AudioChannelState& v = u->channels[0];
            v.byte_count = before; // history all 0 and s = 0: every sum gains 0
            std::memcpy(v.error_sum, c.sums, sizeof v.error_sum);
            int16_t* w[5] = {&v.weight1, &v.weight2, &v.weight3, &v.weight4, &v.weight5};
            for (int j = 0; j < 5; ++j) *w[j] = c.weights[j];
            zok::decode_audio_byte(*u, 0);
            const int16_t* want = before == 31 ? c.expected : c.weights;
            for (int j = 0; j < 5; ++j) EXPECT_EQ(*w[j], want[j]) << "weight" << j + 1;
            if (before == 31) {
                for (uint16_t s : v.error_sum) EXPECT_EQ(s, 0);
            }
        }
    }
}

// ---- input and output ------------------------------------------------------------------

// Main table: the 256 literals with 8-bit codes, so each stream byte behind
// the header is one output byte.
Bytes byte_literal_stream(size_t count, size_t* header_bits) {
    BitWriter w;
    put_header_start(w, false, 1, false);
    Bytes l(374, 0);
    std::fill(l.begin(), l.begin() + 256, 8);
    put_lengths(w, l);
    *header_bits = w.bit_count();
    std::mt19937 rng(3);
    for (size_t i = 0; i < count; ++i) w.put(rng() & 0xFF, 8);
    return w.bytes;
}

// 8-bit groups of a byte stream from a bit offset on.
Bytes groups(const Bytes& stream, size_t bit, size_t count) {
    Bytes out;
    for (size_t i = 0; i < count; ++i, bit += 8) {
        unsigned v = (stream[bit / 8] << 8 | stream[bit / 8 + 1]) >> (8 - bit % 8);
        out.push_back(uint8_t(v));
    }
    return out;
}

// What a damaged stream produces depends on the input schedule (the stale
// bytes behind the data, the bits that steps producing nothing may take),
// so it is the format decoder's: requests of 8,192 bytes, then of 8,160
// behind 32 kept ones, each at the first step past byte 8,162.
TEST_F(UnpackTest, RefillsKeep32BytesAtTheFormatsThresholds) {
    size_t header_bits;
    const size_t count = 70000;
    Bytes stream = byte_literal_stream(count, &header_bits);
    stream.push_back(0);
    Result r = run(stream, int32_t(count));
    EXPECT_EQ(r.out, groups(stream, header_bits, count));
    ASSERT_GE(r.requests.size(), 9u);
    EXPECT_EQ(r.requests[0], 8192u);
    for (size_t i = 1; i < r.requests.size(); ++i) {
        EXPECT_EQ(r.requests[i], 8160u);
        // One byte per step: the refill comes at the first step past 8,162.
        EXPECT_EQ(r.positions_at_refill[i], 8163u - 8160u);
    }
    // The slack behind the data is never written.
    EXPECT_EQ(Bytes(input.begin() + 8192, input.end()), Bytes(32, 0x55));
}

TEST_F(UnpackTest, DecodingStopsJustBehindTheEndOfThePackedData) {
    size_t header_bits;
    const size_t count = 20000;
    Bytes stream = byte_literal_stream(count, &header_bits);
    ASSERT_EQ(header_bits, 1948u);
    // Only 8,192 bytes are delivered. Literal i begins in byte 243 + i, so
    // literals 0 to 7,952 begin at most three bytes behind the data; the
    // last ones take their bits from the stale bytes the buffer still holds
    // behind the kept 32, and the call ends there, short of the count.
    Result r = run(stream, int32_t(count), false, 8192);
    Bytes seen(stream.begin(), stream.begin() + 8192);
    seen.insert(seen.end(), stream.begin() + 32, stream.begin() + 64);
    EXPECT_EQ(r.out, groups(seen, header_bits, 7953));
    EXPECT_EQ(r.requests, (std::vector<size_t>{8192, 8160}));

    // No data at all, and a count that would take minutes to produce: the
    // header is read from the stale buffer, and the first step is refused.
    r = run(stream, INT32_MAX, false, 0);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.pieces, std::vector<size_t>{0});
}

TEST_F(UnpackTest, TrailingHeaderIsNotReadOnceTheInputRanDry) {
    // The item ends 10 bytes behind a refill that found no more input, so
    // the fill level (3) is below read position + 5: the header behind the
    // item's last symbol stays unread and the next item keeps the tables.
    BitWriter w;
    Lz z{w};
    z.header();
    ASSERT_EQ(w.bit_count(), 1948u);
    for (int i = 0; i < 7046; ++i) z.lit("x");
    z.sym(269);
    w.put(0, 1), w.put(0, 1);
    for (unsigned c = 0; c < 19; ++c) w.put(c == 18 ? 1 : 0, 4); // 18 is the only code: 0
    for (unsigned n : {138u, 138u, 98u}) w.put(0, 1), w.put(n - 11, 7);
    ASSERT_LE(w.bytes.size(), 8192u);
    EXPECT_EQ(run(w.bytes, 7046).out, Bytes(7046, 'x'));

    BitWriter next;
    Lz n{next};
    n.lit("A");
    EXPECT_EQ(run(next.bytes, 1, true).out, text("A"));
}

// ---- corrupt streams that produce nothing --------------------------------------

TEST_F(UnpackTest, EmptyMatchesOverExhaustedInputEnd) {
    BitWriter w;
    put_header_start(w, false, 1, false);
    Bytes l(374, 0);
    l[256] = 1; // the only code: every symbol is 256, a match of length 0
    put_lengths(w, l);
    Result r = run(w.bytes, 1000);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.pieces, std::vector<size_t>{0});
}

TEST_F(UnpackTest, EndlessTableRequestsOverExhaustedInputEnd) {
    // A 256-bit unit: a header whose main table has only symbol 269, then
    // that symbol. Tiled over 8,192 bytes, the buffer replays it forever.
    BitWriter w;
    w.put(0, 1), w.put(0, 1);
    for (unsigned c = 0; c < 19; ++c) w.put(c == 0 || c == 1 || c == 17 || c == 18 ? 2 : 0, 4);
    // Code-length codes: 0 is 00, 1 is 01, 17 is 10, 18 is 11.
    w.put(3, 2), w.put(127, 7);                 // 0-137
    w.put(3, 2), w.put(120, 7);                 // 138-268
    w.put(1, 2);                                // 269: 1 bit
    for (int i = 0; i < 74; ++i) w.put(0, 2);   // 270-343
    w.put(3, 2), w.put(19, 7);                  // 344-373
    w.put(0, 1);                                // symbol 269
    ASSERT_EQ(w.bit_count(), 256u);
    Bytes stream;
    while (stream.size() < 8192) stream.insert(stream.end(), w.bytes.begin(), w.bytes.end());
    Result r = run(stream, 1000);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.pieces, std::vector<size_t>{0});
}

} // namespace
