// settings.h - the installation settings the script writes: the masks of
// the files to install and to leave out (the rest are plain fields of
// InstallSettings).
//
// Each mask list is one block of texts back to back, as the script wrote
// them (letter case kept). A list holds at most 65,535 bytes, as the 16-bit
// block did; a script that tries to grow it further gets error 8.
#pragma once

#include <cstddef>

#include "installer/state.h"

namespace installer {

constexpr size_t mask_list_limit = 0xFFFF;

void add_include_mask(Installer& s, const char* mask);
void add_exclude_mask(Installer& s, const char* mask);
void clear_include_masks(Installer& s);
void clear_exclude_masks(Installer& s);

// The masks of a list one after the other: start with *at = 0; null after
// the last.
const char* next_mask(const MaskList& list, size_t* at);

} // namespace installer
