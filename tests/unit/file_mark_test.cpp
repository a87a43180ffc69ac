// file_mark_test.cpp - whether a file is marked read-only, as file_info
// tells it, and the permissions a file that replaces it is given: a file
// made writable reads as writable and passes on its write permission, one
// made read-only reads as read-only and passes on none, on every system.
#include <gtest/gtest.h>

#include "archive/format.h"
#include "platform/file.h"
#include "platform/file_mode.h"
#include "tests/support/files.h"

namespace {

using platform::IoStatus;

TEST(FileMark, ReadOnlyMarkAndPermissionsPassedOn) {
    testing_support::TempDir dir;
    const struct {
        const char* name;
        uint8_t attributes;
        bool read_only;
    } cases[] = {{"RW.ZOK", 0, false}, {"RO.ZOK", zok::dos_attr_read_only, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        platform::File f;
        ASSERT_EQ(platform::file_create_new(path.c_str(), c.attributes, &f), IoStatus::ok);
        platform::file_close(&f);
        platform::FileInfo info;
        ASSERT_EQ(platform::file_info(path.c_str(), &info), IoStatus::ok);
        EXPECT_EQ(info.read_only, c.read_only);
        const uint16_t permissions = platform::file_permissions(info);
        EXPECT_EQ((permissions & 0200) == 0, c.read_only) << std::oct << permissions;
    }
}

} // namespace
