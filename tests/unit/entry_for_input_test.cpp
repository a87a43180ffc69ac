// entry_for_input_test.cpp - what an entry keeps of the file it is made
// from: a Unix mode where the system has one (host Unix), else the DOS
// attributes alone (host DOS, as on Windows), with read-only, hidden and
// system as they are.
#include <gtest/gtest.h>

#include "archive/format.h"
#include "write/add_entries.h"

namespace {

TEST(EntryForInput, KeepsTheUnixModeOrTheDosBits) {
    const struct {
        uint16_t mode;
        uint8_t attributes;
        uint8_t host;
        uint8_t kept;
    } cases[] = {
        {0100644, 0, zok::host_unix, zok::dos_attr_archive},
        {0100444, zok::dos_attr_read_only, zok::host_unix, zok::dos_attr_archive | zok::dos_attr_read_only},
        // Windows gives no mode: the DOS bits are all there is.
        {0, zok::dos_attr_read_only | zok::dos_attr_hidden | zok::dos_attr_system, zok::host_dos,
         zok::dos_attr_archive | zok::dos_attr_read_only | zok::dos_attr_hidden | zok::dos_attr_system},
        {0, 0, zok::host_dos, zok::dos_attr_archive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        zok::write::InputEntry input;
        input.dos_name = "FILE.TXT";
        input.info.is_regular = true;
        input.info.mode = c.mode;
        input.info.attributes = c.attributes;
        const zok::write::Entry e = zok::write::entry_for_input(input);
        EXPECT_EQ(e.host_system, c.host);
        EXPECT_EQ(e.attributes & 0xFF, c.kept);
        EXPECT_EQ(e.unix_mode, c.mode);
    }
}

} // namespace
