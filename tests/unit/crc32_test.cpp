// crc32_test.cpp - the checksum behind every check of the format.
#include "archive/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The one-byte loop exactly as the format defines it, bit by bit, as the
// reference for the table and the fast update.
uint32_t reference_table_entry(uint32_t i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    return c;
}

uint32_t reference_update(uint32_t v, const uint8_t* p, size_t size) {
    for (size_t i = 0; i < size; ++i) v = reference_table_entry((v ^ p[i]) & 0xFF) ^ (v >> 8);
    return v;
}

uint32_t checksum(const void* data, size_t size) {
    return ~zok::crc32_update(0xFFFFFFFFu, data, size);
}

TEST(Crc32Test, test_table_matches_definition) {
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(zok::crc32_table[i], reference_table_entry(i)) << i;
    EXPECT_EQ(zok::crc32_table[0], 0u);
    EXPECT_EQ(zok::crc32_table[1], 0x77073096u);
    EXPECT_EQ(zok::crc32_table[255], 0x2D02EF8Du);
}

TEST(Crc32Test, test_known_check_value) {
    EXPECT_EQ(checksum("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(checksum("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
}

TEST(Crc32Test, test_empty_update_returns_start_value) {
    EXPECT_EQ(zok::crc32_update(0x12345678u, nullptr, 0), 0x12345678u);
    EXPECT_EQ(zok::crc32_update(0xFFFFFFFFu, "x", 0), 0xFFFFFFFFu);
    EXPECT_EQ(checksum(nullptr, 0), 0u); // complement of no data at all
}

TEST(Crc32Test, test_no_complement_inside_update) {
    uint8_t zero = 0;
    // From 0 a zero byte leaves the register at table[0] == 0.
    EXPECT_EQ(zok::crc32_update(0, &zero, 1), 0u);
    uint8_t one = 1;
    EXPECT_EQ(zok::crc32_update(0, &one, 1), zok::crc32_table[1]);
}

TEST(Crc32Test, test_fast_update_equals_bytewise_for_every_length_and_alignment) {
    std::vector<uint8_t> data(300);
    uint32_t x = 1;
    for (auto& b : data) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
    for (size_t offset = 0; offset < 9; ++offset)
        for (size_t size = 0; offset + size <= 120; ++size)
            for (uint32_t start : {0xFFFFFFFFu, 0u, 0xA5A5F00Fu})
                ASSERT_EQ(zok::crc32_update(start, data.data() + offset, size),
                          reference_update(start, data.data() + offset, size))
                    << "offset " << offset << " size " << size;
    EXPECT_EQ(zok::crc32_update(0xFFFFFFFFu, data.data(), data.size()),
              reference_update(0xFFFFFFFFu, data.data(), data.size()));
}

// Long inputs take the wide paths (64 and 128 bytes a round, when the CPU
// has carry-less multiplication): every remainder of those rounds, at
// several alignments, must give what the byte loop gives.
TEST(Crc32Test, test_wide_paths_equal_bytewise_on_long_inputs) {
    std::vector<uint8_t> data(70000);
    uint32_t x = 7;
    for (auto& b : data) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
    for (size_t offset : {0u, 1u, 7u, 8u, 15u, 33u})
        for (size_t size = 128; size < 1400; size += 17)
            ASSERT_EQ(zok::crc32_update(0x12345678u, data.data() + offset, size),
                      reference_update(0x12345678u, data.data() + offset, size))
                << "offset " << offset << " size " << size;
    for (size_t size : {4095u, 4096u, 4097u, 65536u, 69999u})
        ASSERT_EQ(zok::crc32_update(0xFFFFFFFFu, data.data() + 1, size - 1),
                  reference_update(0xFFFFFFFFu, data.data() + 1, size - 1))
            << size;
}

TEST(Crc32Test, test_split_updates_equal_one_update) {
    const char text[] = "a header's fixed part, then the name behind it";
    size_t size = std::strlen(text);
    uint32_t whole = zok::crc32_update(0xFFFFFFFFu, text, size);
    for (size_t cut = 0; cut <= size; ++cut)
        for (size_t cut2 = cut; cut2 <= size; ++cut2) {
            uint32_t v = zok::crc32_update(0xFFFFFFFFu, text, cut);
            v = zok::crc32_update(v, text + cut, cut2 - cut);
            v = zok::crc32_update(v, text + cut2, size - cut2);
            ASSERT_EQ(v, whole) << cut << " " << cut2;
        }
}

// Nothing has to be called before the first CRC. These values are taken
// while this file's namespace-scope objects are initialised, before main
// and, as the test program links this file ahead of the library, before
// any ordinary initialiser of crc32.cpp would have run: a table built by one
// would still be zero here. The long input takes the wide paths, whose
// choice is made with the tables.
struct EarlyResults {
    uint32_t check_value;
    uint32_t table_entry;
    uint32_t long_input;
};

std::vector<uint8_t> long_input() {
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + (i >> 3));
    return data;
}

EarlyResults take_early_results() {
    std::vector<uint8_t> data = long_input();
    return {checksum("123456789", 9), zok::crc32_table[1],
            zok::crc32_update(0xFFFFFFFFu, data.data(), data.size())};
}

const EarlyResults early = take_early_results();

TEST(Crc32Test, test_crc_before_main_is_right) {
    std::vector<uint8_t> data = long_input();
    EXPECT_EQ(early.check_value, 0xCBF43926u);
    EXPECT_EQ(early.table_entry, 0x77073096u);
    EXPECT_EQ(early.long_input, reference_update(0xFFFFFFFFu, data.data(), data.size()));
}

} // namespace
