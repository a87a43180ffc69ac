// installer_install_test.cpp - the pieces of the installation that stand on
// their own: the mask test, the progress box cell for cell, and the
// "Hardware error" window with its answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "installer/critical_error.h"
#include "installer/events.h"
#include "installer/masks.h"
#include "installer/progress.h"
#include "installer/text_console.h"
#include "tests/unit/installer_fixture.h"

using namespace installer_test;

namespace {

TEST(Masks, TheWildcardRules) {
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.*", "A.TXT", true},
        {"*.*", "DOC\\SUB\\A.TXT", true},
        {"*.*", "README", true},            // also names without an extension
        {"*.TXT", "A.TXT", true},
        {"*.TXT", "DOC\\A.TXT", true},      // a wildcard mask reaches every directory below
        {"*.txt", "doc\\a.TXT", true},      // letter case never matters
        {"DOC\\*.*", "DOC\\A.TXT", true},
        {"DOC\\*.*", "DOC\\SUB\\B.EXE", true},
        {"DOC\\*.*", "A.TXT", false},
        {"DOC/*.*", "DOC\\A.TXT", true},    // either slash separates
        {"README", "README", true},
        {"README", "README.TXT", false},
        {"README", "DOC\\README", false},   // no wildcard: the directory must be the same
        {"SETUP.EXE", "SETUP.EXE", true},
        {"SETUP.EXE", "SUB\\SETUP.EXE", false},
        {"A??", "A", true},                 // '?' may stand for nothing at the end
        {"A??", "AB", true},
        {"A??", "ABC", true},
        {"A??", "ABCD", false},
        {"A?C", "A", false},
        {"ABC*", "ABCDEFGH", true},
        {"A*B", "AXYZ", true},              // what follows '*' is ignored
        {"*X", "ANYTHING", true},           // *X asks for no extension ...
        {"*X", "ANY.TXT", false},           // ... and refuses one
        {"*.T?T", "A.TXT", true},
        {"*.T?T", "A.TEXT", false},
        {"C:*.TXT", "A.TXT", true},         // the drive takes no part
        {"*.TXT", "D:A.TXT", true},
        // Long names are compared whole, not cut to 8.3.
        {"CONFIG-LOCAL.INI", "CONFIG-LOCAL-OLD.INI", false},
        {"*.HTM", "INDEX.HTML", false},
        {"ARCHIVE.TAR.*", "ARCHIVE.TAR.GZ", true},  // the last dot starts the extension
    };
    for (const Case& c : cases)
        EXPECT_EQ(installer::matches_mask(c.mask, c.name), c.matches) << c.mask << " vs " << c.name;
}

// A box at (5, 10) of width 20 for the entry name, size bytes, written so far.
struct BoxRun : ScriptRun {
    explicit BoxRun(bool colour = true) : ScriptRun("", colour) {
        installer::InstallSettings& b = s.settings;
        b.bar_enabled = true;
        b.bar_column = 5;
        b.bar_row = 10;
        b.bar_width = 20;
        b.bar_text_colour = 14;
        b.bar_text_background = 1;
        b.bar_fill_colour = 10;
        b.bar_empty_colour = 2;
    }
    void entry(const char* name, uint32_t size) {
        std::snprintf(s.run.archive.name, sizeof s.run.archive.name, "%s", name);
        s.run.archive.entry.unpacked_size = size;
        s.run.written = 0;
        installer::draw_progress_box(s);
    }
    void progress(uint32_t written) {
        s.run.written = written;
        installer::update_progress(s);
    }
};

TEST(ProgressBox, DrawnAndFilledAsTheEntryGoes) {
    BoxRun r;
    r.entry("DOC\\NOTES.TXT", 1000);
    // Frame 24 wide and 4 high; the name line and the empty bar inside.
    EXPECT_EQ(r.row(10, 5, 28), "\xDA" + std::string(22, '\xC4') + "\xBF");
    EXPECT_EQ(r.row(11, 5, 28), "\xB3 NOTES.TXT   " + std::string(4, ' ') + "  0% \xB3");
    EXPECT_EQ(r.row(12, 5, 28), "\xB3 " + std::string(20, '\xDB') + " \xB3");
    EXPECT_EQ(r.row(13, 5, 28), "\xC0" + std::string(22, '\xC4') + "\xD9");
    EXPECT_EQ(r.attr(5, 10), 0x1E);
    EXPECT_EQ(r.attr(6, 11), 0x1E);
    EXPECT_EQ(r.attr(7, 12), 0x02);    // the empty bar: empty colour on black
    EXPECT_EQ(r.attr(27, 12), 0x1E);
    r.progress(500);
    EXPECT_EQ(r.row(11, 23, 27), " 50% ");
    EXPECT_EQ(r.attr(7, 12), 0x0A);    // filled cells: fill colour on black
    EXPECT_EQ(r.attr(16, 12), 0x0A);
    EXPECT_EQ(r.attr(17, 12), 0x02);
    r.progress(1000);
    EXPECT_EQ(r.row(11, 23, 27), "100% ");
    EXPECT_EQ(r.attr(26, 12), 0x0A);
    // The box stays: nothing takes it away after the entry.
    EXPECT_EQ(r.row(10, 5, 5), "\xDA");
}

TEST(ProgressBox, TheCasesThatLookDifferent) {
    {
        // Equal fill and empty colours: the empty part in light shade.
        BoxRun r;
        r.s.settings.bar_empty_colour = 10;
        r.entry("A.TXT", 10);
        EXPECT_EQ(r.row(12, 7, 26), std::string(20, '\xB0'));
    }
    {
        // A name longer than the room before the percentage keeps its end
        // behind "...": frame, percentage and bar stay whole.
        struct Case {
            int width;
            const char* name;
            const char* shown;
        };
        const Case cases[] = {
            {16, "ABCDEFGH.TXT", "ABCDEFGH.TXT"},
            {16, "ABCDEFGHIJ.TXT", "...FGHIJ.TXT"},
            {16, "DOC\\A-NAME-OF-FORTY-CHARACTERS-FOR-BOX.TXT", "...R-BOX.TXT"},
            {20, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
            {20, "ABCDEFGHIJKLMNOPQ", "...EFGHIJKLMNOPQ"},
        };
        for (const Case& c : cases) {
            BoxRun r;
            r.s.settings.bar_width = uint16_t(c.width);
            r.entry(c.name, 10);
            const int right = 5 + c.width + 3;
            std::string name = c.shown;
            name += std::string(size_t(c.width - 4) - name.size(), ' ');
            EXPECT_EQ(r.row(11, 5, right + 1), "\xB3 " + name + "  0% \xB3 ") << c.name;
            EXPECT_EQ(r.row(12, 5, 6), "\xB3 ") << c.name;
            EXPECT_EQ(r.ch(right, 12), 0xB3) << c.name;
            EXPECT_EQ(r.row(12, 1, 4), "    ") << c.name;
            r.progress(10);
            EXPECT_EQ(r.row(11, right - 5, right), "100% \xB3") << c.name;
            EXPECT_EQ(r.row(11, 7, 6 + int(strlen(c.shown))), c.shown) << c.name;
        }
    }
    {
        // An entry of size 0 shows the whole bar and 100.
        BoxRun r;
        r.entry("EMPTY", 0);
        r.progress(0);
        EXPECT_EQ(r.row(11, 23, 26), "100%");
        EXPECT_EQ(r.attr(26, 12), 0x0A);
    }
    {
        // Unpacked only to keep a solid stream: the text in dark grey.
        BoxRun r;
        r.s.run.solid_skip = true;
        r.entry("SKIP.TXT", 10);
        EXPECT_EQ(r.attr(7, 11), 0x18);
        r.progress(5);
        EXPECT_EQ(r.attr(24, 11), 0x18);
    }
    {
        // Monochrome: black on light grey, the empty part in light shade.
        BoxRun r(false);
        r.entry("A.TXT", 100);
        EXPECT_EQ(r.attr(5, 10), 0x70);
        EXPECT_EQ(r.row(12, 7, 26), std::string(20, '\xB0'));
        r.progress(50);
        EXPECT_EQ(r.attr(7, 12), 0x70);
        EXPECT_EQ(r.ch(7, 12), 0xDB);
        EXPECT_EQ(r.attr(24, 11), 0x70);
    }
    {
        // The bar's 32-bit product would wrap past 56 MB; it does not here.
        BoxRun r;
        r.entry("HUGE.BIN", 2000000000u);
        r.progress(1500000000u);
        EXPECT_EQ(r.row(11, 23, 26), " 75%");
        EXPECT_EQ(r.attr(21, 12), 0x0A);
        EXPECT_EQ(r.attr(22, 12), 0x02);
    }
    {
        // A box that DEFBAR puts off the screen draws what lies on it and
        // never scrolls the screen.
        BoxRun r;
        r.s.settings.bar_row = 24;
        installer::goto_xy(r.s, 1, 1);
        installer::write_string(r.s, "top");
        r.entry("A.TXT", 10);
        r.progress(10);
        EXPECT_EQ(r.row(1, 1, 3), "top");
        EXPECT_EQ(r.row(25, 6, 11), " A.TXT");
    }
}

TEST(ProgressBox, KeysArePolledThroughOnKey) {
    BoxRun r;
    r.keys = "ab";
    platform::keyboard_open_memory(r.keyboard, reinterpret_cast<const uint8_t*>(r.keys.data()),
                                   r.keys.size());
    r.script("PROC OnKey\r\nN = N + 1\r\nENDP\r\n");
    // With the bar off the driver draws no box, and the update only polls.
    r.s.settings.bar_enabled = false;
    r.s.run.archive.entry.unpacked_size = 10;
    r.progress(5);
    EXPECT_EQ(r.var("N"), "2");
    EXPECT_EQ(r.row(10, 5, 10), std::string(6, ' '));  // no box with the bar off
}

// The window while it is up, as a slot of SAVESCR taken from OnKey.
std::string slot_row(const ScriptRun& r, int y, int x1, int x2) {
    std::string text;
    for (int x = x1; x <= x2; ++x) text += char(r.s.slots[0].cells[((y - 1) * 80 + (x - 1)) * 2]);
    return text;
}

TEST(HardwareError, WindowAnswersAndTheScreenAfterwards) {
    struct Case {
        const char* keys;
        installer::CriticalAnswer answer;
    };
    const Case cases[] = {
        {"xR", installer::CriticalAnswer::retry},
        {"r", installer::CriticalAnswer::retry},
        {"1I", installer::CriticalAnswer::ignore},
        {"a", installer::CriticalAnswer::abort},
        {"", installer::CriticalAnswer::abort},   // the end of the input
    };
    for (const Case& c : cases) {
        ScriptRun r(c.keys);
        r.script("PROC OnKey\r\nSAVESCR 1\r\nENDP\r\nGOTOXY 3, 13\r\nTEXT \"underneath\"\r\n");
        installer::text_window(r.s, 2, 2, 60, 20);
        installer::goto_xy(r.s, 4, 5);
        installer::CriticalAnswer a = installer::critical_error_handler(r.s, 2, true, 0);
        EXPECT_EQ(a, c.answer) << c.keys;
        if (c.keys[0] == '\0') {
            // The program ends with the window up: it stays on the last screen.
            EXPECT_EQ(r.s.exit_code, 9);
            EXPECT_EQ(r.row(13, 24, 57), "Error: drive not ready on drive A:");
            continue;
        }
        // Screen, window and cursor as before.
        EXPECT_EQ(r.row(13, 3, 12), "underneath") << c.keys;
        EXPECT_EQ(installer::where_x(r.s), 4);
        EXPECT_EQ(installer::where_y(r.s), 5);
        EXPECT_EQ(r.screen.window.left, 1);
        EXPECT_EQ(r.screen.window.right, 59);
        ASSERT_NE(r.s.slots[0].cells, nullptr);
        EXPECT_EQ(slot_row(r, 12, 10, 70),
                  "\xC9" + std::string(22, '\xCD') + " Hardware error " + std::string(21, '\xCD') + "\xBB");
        EXPECT_EQ(slot_row(r, 13, 24, 57), "Error: drive not ready on drive A:");
        EXPECT_EQ(slot_row(r, 14, 29, 53), "A)bort, R)etry, I)gnore: ");
        EXPECT_EQ(r.s.slots[0].cells[((13 - 1) * 80 + 39) * 2 + 1], 0x4F);  // white on red
    }
}

TEST(HardwareError, MessagesAndTheQuietMode) {
    ScriptRun r("xa");
    r.script("PROC OnKey\r\nSAVESCR 1\r\nENDP\r\n");
    installer::critical_error_handler(r.s, 0, false, 3);
    EXPECT_EQ(slot_row(r, 13, 35, 46), "Device error");
    ScriptRun w("a");
    w.script("PROC OnKey\r\nSAVESCR 1\r\nENDP\r\n");
    installer::critical_error_handler(w.s, 0, true, 3);
    EXPECT_EQ(slot_row(w, 13, 25, 56), "Error: write protect on drive D:");
    // GETDFREE's quiet mode fails the call without a window or a key.
    ScriptRun q("a");
    q.s.run.quiet_critical_errors = true;
    EXPECT_EQ(installer::critical_error_handler(q.s, 2, true, 0), installer::CriticalAnswer::fail);
    EXPECT_EQ(q.keyboard.memory_at, 0u);
    EXPECT_EQ(installer::device_error_texts[15], std::string("invalid disk change"));
}

TEST(ChangeVolume, TheNextVolumeBoxAndArcName) {
    // Without a ChangeVol procedure, phase 0 shows the box and waits.
    ScriptRun r("x");
    r.script("PROC OnKey\r\nSAVESCR 1\r\nENDP\r\n");
    std::snprintf(r.s.events.archive_name, sizeof r.s.events.archive_name, "/media/disk/SETUP.Z00");
    EXPECT_FALSE(installer::raise_change_volume(r.s, 0));
    ASSERT_NE(r.s.slots[0].cells, nullptr);
    EXPECT_NE(slot_row(r, 11, 1, 80).find(" Next volume "), std::string::npos) << slot_row(r, 11, 1, 80);
    EXPECT_NE(slot_row(r, 12, 1, 80).find("Insert disk with /media/disk/SETUP.Z00"), std::string::npos);
    EXPECT_EQ(r.row(12, 1, 80), std::string(80, ' '));  // and it is gone again

    // A procedure that leaves ArcName alone keeps the whole path, however
    // long (a variable holds 127 characters); one that sets it names the
    // next volume, as a DOS text.
    ScriptRun p;
    p.script("PROC ChangeVol\r\nIF Par2 = 0\r\nIF Par1 = 1\r\nArcName = \"C:\\disk2\\SETUP.Z01\"\r\n"
             "ENDIF\r\nENDIF\r\nENDP\r\n");
    std::string long_path = "/" + std::string(200, 'd') + "/setup.Z00";
    std::snprintf(p.s.events.archive_name, sizeof p.s.events.archive_name, "%s", long_path.c_str());
    installer::set_variable(p.s, "ArcName", long_path.c_str());
    EXPECT_TRUE(installer::raise_change_volume(p.s, 0));
    EXPECT_EQ(std::string(p.s.events.archive_name), long_path);
    p.s.events.volume_changes = 1;
    EXPECT_TRUE(installer::raise_change_volume(p.s, 0));
    EXPECT_STREQ(p.s.events.archive_name, "/disk2/SETUP.Z01");
}

} // namespace
