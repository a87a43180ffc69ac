// binaries_test.cpp - properties of the built programs themselves: none holds
// the archive marker, and the stub fits its own search window.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.h"

namespace {

TEST(Binaries, NoProgramHoldsTheMarker) {
    // Assembled here so that this test binary's own text is not what matters.
    std::string marker = "Zok!";
    marker += '\x1A';
    marker += '\x07';
    marker += '\0';
    for (const char* program : {ZOKSFX_PATH, ZOK_PATH, ZOKCONV_PATH}) {
        std::string image = testing_support::read_file(program);
        ASSERT_FALSE(image.empty()) << program;
        EXPECT_EQ(image.find(marker), std::string::npos) << program;
    }
}

#if ZOK_RELEASE_BUILD && !ZOK_SANITIZED
TEST(Binaries, ReleaseStubFitsTheSearchWindow) {
    size_t size = testing_support::read_file(ZOKSFX_PATH).size();
    EXPECT_LT(size, 50000u);
    RecordProperty("zoksfx_bytes", std::to_string(size));
}
#endif

} // namespace
