// commands_settings.cpp - INCLUDE, EXCLUDE, DEFBAR and OVERWRITE: the
// commands that only change the installation settings.
#include "installer/commands.h"
#include "archive/ascii.h"
#include "installer/interpreter.h"
#include "installer/settings.h"
#include "installer/variables.h"

namespace installer {

// The masks in the list while default_include_pending is set give way to the first INCLUDE; later
// ones add to it, so two INCLUDEs in a row leave the masks of both.
void command_include(Installer& s) {
    if (s.settings.default_include_pending) {
        clear_include_masks(s);
        s.settings.default_include_pending = false;
    }
    // Without arguments the list is emptied even when no default was pending.
    if (s.arguments.count == 0) clear_include_masks(s);
    for (int i = 0; i < s.arguments.count && !s.ending; ++i)
        add_include_mask(s, s.arguments.entries[i].text);
}

// Unlike INCLUDE there is no pending default to drop: arguments always add, and only an empty
// EXCLUDE clears.
void command_exclude(Installer& s) {
    if (s.arguments.count == 0) clear_exclude_masks(s);
    for (int i = 0; i < s.arguments.count && !s.ending; ++i)
        add_exclude_mask(s, s.arguments.entries[i].text);
}

void command_defbar(Installer& s) {
    InstallSettings& b = s.settings;
    const Argument* a = s.arguments.entries;
    // Only the low 16 bits of the column count, so 65536 turns the bar off just as 0 does;
    // colours, position and width then keep their earlier values.
    if (uint16_t(uint32_t(a[4].number)) == 0) {
        b.bar_enabled = false;
        return;
    }
    b.bar_enabled = true;
    b.bar_text_colour = int16_t(colour_argument(s, 0));
    b.bar_text_background = int16_t(colour_argument(s, 1));
    b.bar_fill_colour = int16_t(colour_argument(s, 2));
    b.bar_empty_colour = int16_t(colour_argument(s, 3));
    b.bar_column = int16_t(a[4].number);
    b.bar_row = int16_t(a[5].number);
    // Limited while still 32 bits wide, so an oversized width becomes max_bar_width instead of
    // being cut to its low 16 bits.
    int32_t width = a[6].number;
    b.bar_width = uint16_t(width < min_bar_width   ? min_bar_width
                           : width > max_bar_width ? max_bar_width
                                                   : width);
}

void command_overwrite(Installer& s) {
    const char* word = s.arguments.entries[0].text;
    InstallSettings& b = s.settings;
    struct Mode {
        const char* word;
        bool keep_existing, freshen, update;
    };
    static const Mode modes[] = {
        {"ON", false, false, false},
        {"OFF", true, false, false},
        {"FRESH", false, true, false},
        {"UPDATE", false, false, true},
    };
    // A match sets all three flags, so UPDATE after FRESH also clears freshen; an unknown word
    // changes nothing.
    for (const Mode& m : modes) {
        if (zok::equal_ignoring_ascii_case(word, m.word)) {
            b.keep_existing = m.keep_existing;
            b.freshen = m.freshen;
            b.update = m.update;
            return;
        }
    }
}

} // namespace installer
