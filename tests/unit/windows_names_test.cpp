// windows_names_test.cpp - archived names that Windows cannot hold: the rule
// itself (plain text work, the same on every system), and that the readers
// built for Windows take such names for unsafe ones.
#include <gtest/gtest.h>

#include "archive/dos_name.h"

namespace {

TEST(WindowsNames, ReservedDevicesTrailingDotsAndForbiddenCharacters) {
    const struct {
        const char* name;
        bool refused;
    } cases[] = {
        {"README.TXT", false},
        {"DOCS\\NOTES.TXT", false},
        {"CON", true},
        {"con.txt", true},          // a device name with any extension
        {"DOCS\\NUL", true},        // in any component
        {"AUX\\FILE.TXT", true},
        {"PRN ", true},             // a trailing blank
        {"COM1.LOG", true},
        {"LPT9", true},
        {"COM0", false},            // no such device
        {"COM10", false},
        {"CONSOLE", false},
        {"NULL.TXT", false},
        {"NAME.", true},            // a trailing dot
        {"DIR.\\FILE", true},
        {".\\FILE", false},         // the folder itself
        {"A<B", true},
        {"A>B", true},
        {"A:B", true},
        {"A\"B", true},
        {"A|B", true},
        {"A?B", true},
        {"A*B", true},
        {"SET.[00", false},         // what volume names go through
        {"SET.{00", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zok::dos_name_has_component_windows_refuses(c.name), c.refused) << c.name;
}

TEST(WindowsNames, ReadersOnWindowsRefuseThemAsUnsafe) {
    EXPECT_EQ(zok::dos_name_is_unsafe("DOCS\\CON.TXT"), zok::windows_names);
    EXPECT_EQ(zok::dos_name_is_unsafe("NAME."), zok::windows_names);
    EXPECT_EQ(zok::dos_name_is_unsafe("A|B"), zok::windows_names);
    EXPECT_FALSE(zok::dos_name_is_unsafe("DOCS\\NOTES.TXT"));
    EXPECT_TRUE(zok::dos_name_is_unsafe("..\\ESCAPE"));
}

} // namespace
