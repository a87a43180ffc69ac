// locate_test.cpp - the plain self-extractor's search for the appended
// archive, run over images held in memory.
#include "archive/locate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "archive/format.h"

namespace {

struct Image {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> reads; // positions asked for, in order
};

size_t read_image(Image* image, uint64_t position, void* buffer, size_t size) {
    image->reads.push_back(uint32_t(position));
    if (position >= image->bytes.size()) return 0;
    size_t n = image->bytes.size() - position;
    if (n > size) n = size;
    std::memcpy(buffer, image->bytes.data() + position, n);
    return n;
}

// The image as a byte source that notes every read.
zok::ByteSource image_source(Image* image) {
    return {[](void* context, uint64_t position, void* buffer, size_t size, size_t* got) {
                *got = read_image(static_cast<Image*>(context), position, buffer, size);
                return true;
            },
            [](void* context, uint64_t* size) {
                *size = static_cast<Image*>(context)->bytes.size();
                return true;
            },
            image};
}

// An image of size bytes that holds no marker byte at all (so a hit can only
// be a marker placed on purpose), with the marker at each given offset.
Image image_with_markers(size_t size, std::vector<size_t> offsets) {
    Image image;
    image.bytes.assign(size, 0x90);
    uint8_t m[zok::marker_size];
    zok::make_marker(m);
    for (size_t at : offsets) std::memcpy(image.bytes.data() + at, m, zok::marker_size);
    return image;
}

bool locate(Image& image, uint32_t* offset, uint32_t limit = 50000) {
    std::vector<uint8_t> buffer(zok::sfx_search_read);
    return zok::locate_archive(image_source(&image), limit, buffer.data(), offset);
}

TEST(Locate, test_marker_at_start_of_file) {
    Image image = image_with_markers(5000, {0});
    uint32_t at = 99;
    ASSERT_TRUE(locate(image, &at));
    EXPECT_EQ(at, 0u);
}

TEST(Locate, test_first_marker_wins) {
    Image image = image_with_markers(30000, {12345, 20001});
    uint32_t at = 0;
    ASSERT_TRUE(locate(image, &at));
    EXPECT_EQ(at, 12345u);
}

TEST(Locate, test_marker_straddling_a_step_is_found_in_the_overlap) {
    // Bytes 1,997 to 2,003: cut by the step at 2,000, but whole inside the
    // first window, which reads 2,048 bytes.
    for (size_t at : {1997u, 1999u, 2035u, 2040u, 2041u, 3995u}) {
        Image image = image_with_markers(10000, {at});
        uint32_t found = 0;
        ASSERT_TRUE(locate(image, &found)) << at;
        EXPECT_EQ(found, at);
    }
}

TEST(Locate, test_windows_step_by_2000_and_read_2048) {
    Image image = image_with_markers(100000, {});
    uint32_t at = 0;
    EXPECT_FALSE(locate(image, &at));
    ASSERT_EQ(image.reads.size(), 25u); // 0, 2,000, ..., 48,000
    for (size_t i = 0; i < image.reads.size(); ++i) EXPECT_EQ(image.reads[i], i * 2000);
}

TEST(Locate, test_latest_marker_found_is_at_50040) {
    Image found_image = image_with_markers(60000, {50040});
    uint32_t at = 0;
    ASSERT_TRUE(locate(found_image, &at));
    EXPECT_EQ(at, 50040u);

    Image missed = image_with_markers(60000, {50041});
    EXPECT_FALSE(locate(missed, &at));
}

TEST(Locate, test_marker_ending_at_last_byte_read_is_not_tried) {
    // A position is tried only while position + 7 is below the count read:
    // a marker that fills the last 7 bytes of a short file is missed.
    Image image = image_with_markers(1007, {1000});
    uint32_t at = 0;
    EXPECT_FALSE(locate(image, &at));
    Image one_more = image_with_markers(1008, {1000});
    ASSERT_TRUE(locate(one_more, &at));
    EXPECT_EQ(at, 1000u);
}

TEST(Locate, test_incomplete_markers_are_passed_over) {
    Image image = image_with_markers(20000, {9000});
    uint8_t m[zok::marker_size];
    zok::make_marker(m);
    // The first byte alone, and six of seven bytes, in front of the real one.
    image.bytes[100] = m[0];
    std::memcpy(image.bytes.data() + 500, m, 6);
    image.bytes[8000] = m[0];
    std::memcpy(image.bytes.data() + 8001, m, 1); // "ZZ": the second is a new start
    std::memcpy(image.bytes.data() + 8002, m + 1, 6);
    uint32_t at = 0;
    ASSERT_TRUE(locate(image, &at));
    EXPECT_EQ(at, 8001u);
}

TEST(Locate, test_no_archive_in_an_empty_or_tiny_file) {
    uint32_t at = 0;
    Image empty;
    EXPECT_FALSE(locate(empty, &at));
    Image tiny = image_with_markers(7, {0});
    EXPECT_FALSE(locate(tiny, &at));
}

TEST(Locate, test_search_limit_is_a_build_setting) {
    Image image = image_with_markers(200000, {150000});
    uint32_t at = 0;
    EXPECT_FALSE(locate(image, &at, 50000));
    ASSERT_TRUE(locate(image, &at, 150001));
    EXPECT_EQ(at, 150000u);
    EXPECT_FALSE(locate(image, &at, 0)); // no window at all
}

TEST(Locate, test_search_limit_near_4_gib_does_not_wrap) {
    Image image = image_with_markers(100, {});
    uint32_t at = 0;
    // Windows beyond the end read nothing; the loop must still end.
    Image* p = &image;
    size_t calls = 0;
    struct Counting {
        Image* image;
        size_t* calls;
    } counting{p, &calls};
    zok::ByteSource read_counting = {
        [](void* context, uint64_t position, void* buffer, size_t size, size_t* got) {
            auto* c = static_cast<Counting*>(context);
            ++*c->calls;
            *got = position < 4000 ? read_image(c->image, position, buffer, size) : 0;
            return true;
        },
        nullptr, &counting};
    std::vector<uint8_t> buffer(zok::sfx_search_read);
    EXPECT_FALSE(zok::locate_archive(read_counting, 0xFFFFFFFFu, buffer.data(), &at));
    EXPECT_EQ(calls, size_t(0xFFFFFFFFu / 2000) + 1);
}

} // namespace
