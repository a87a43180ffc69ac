// program.h - the installer's memory, its shut-down and its start state.
#pragma once

#include "installer/state.h"

namespace installer {

// What shut_down does: release the memory, close the files (deleting a
// partly written output file).
constexpr int shut_down_free_memory = 1;
constexpr int shut_down_close_files = 2;

// The screen save buffer, the work area (the decompressor's window and
// input buffer) and the decompressor's state; error 8 when one fails.
void allocate_work_memory(Installer& s);

// Releases those and everything the script made grow: the script copy, the
// variables, the mask lists and the screen slots.
void free_work_memory(Installer& s);

// Leaves the machine tidy before the program exits: files closed (and the
// file being written deleted), memory released, the pointer hidden, the
// cursor back to an underline, colours 7 on 0, and the last screen scrolled
// up one line with the cursor at the end of row 24, so that it stays
// visible above the shell's prompt. The cursor moves are made in the whole
// screen, whatever window the script left.
void shut_down(Installer& s, int flags);

} // namespace installer
