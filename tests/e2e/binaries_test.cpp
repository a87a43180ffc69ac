// binaries_test.cpp - properties of the built programs themselves: none holds
// the archive marker, and the stubs fit their own search windows.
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
    for (const char* program : {ZOKSFX_PATH, ZOKINST_PATH, ZOK_PATH, ZOKCONV_PATH}) {
        std::string image = testing_support::read_file(program);
        ASSERT_FALSE(image.empty()) << program;
        EXPECT_EQ(image.find(marker), std::string::npos) << program;
    }
    // The installer's search compares only the first four bytes.
    std::string image = testing_support::read_file(ZOKINST_PATH);
    EXPECT_EQ(image.find(marker.substr(0, 4)), std::string::npos);
}

TEST(Binaries, ReleaseStubFitsTheSearchWindow) {
    if (!ZOK_RELEASE_BUILD || ZOK_SANITIZED)
        GTEST_SKIP() << "the size of a release stub: this build is not a plain Release build";
    size_t size = testing_support::read_file(ZOKSFX_PATH).size();
    EXPECT_LT(size, 50000u);
    RecordProperty("zoksfx_bytes", std::to_string(size));
}

// What the stubs may weigh: they are sent to people with every archive, so
// a change that makes one larger has to make its case by moving the figure
// here. Measured for g++ release builds, which are what ships.
TEST(Binaries, ReleaseStubsStayWithinTheirBudget) {
    if (!ZOK_RELEASE_BUILD || ZOK_SANITIZED || !ZOK_GNU_COMPILER)
        GTEST_SKIP() << "the stubs' budget holds for g++ release builds; this is another build";
    EXPECT_LE(testing_support::read_file(ZOKSFX_PATH).size(), 43904u);
    // The installer's terminal work (signal keys, children in a process
    // group of their own, signals reaching calls that wait, a box that moves,
    // the stub that says what it is) took it over a 4 KiB page step.
    EXPECT_LE(testing_support::read_file(ZOKINST_PATH).size(), 90000u);
}

TEST(Binaries, InstallerStubFitsItsSearchWindowWithRoomToSpare) {
    size_t size = testing_support::read_file(ZOKINST_PATH).size();
    EXPECT_LT(size, size_t(ZOK_INST_SEARCH_LIMIT) / 2);
    RecordProperty("zokinst_bytes", std::to_string(size));
}

} // namespace
