// progress.h - the progress box of the installation and the keyboard
// polling that keeps the script's OnKey alive while entries are unpacked.
#pragma once

#include "installer/state.h"

namespace installer {

// Reads every key that is waiting through OnKey (get_key) and drops it, so
// the script sees every key pressed during the installation. Signals noted
// meanwhile are handled here too.
void poll_keys(Installer& s);

// The box of the entry about to be unpacked (the current file header): a
// single frame bar_width + 4 columns wide and 4 rows high at (bar_column,
// bar_row), the entry's file name part and "  0%" on its first line, the
// empty bar on its second. A name longer than the room before the
// percentage (bar_width - 4 characters) shows its end behind "...", so the
// frame, the percentage and the bar stay whole. It stays on the screen
// after the entry. Dark grey names an entry unpacked only to keep a solid
// stream.
void draw_progress_box(Installer& s);

// After every piece the sink took: polls the keys and, when the box is on,
// fills the bar and writes the percentage of the written bytes.
void update_progress(Installer& s);

} // namespace installer
