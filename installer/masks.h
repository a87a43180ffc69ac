// masks.h - the wildcard test of INCLUDE and EXCLUDE masks against archived
// names.
#pragma once

#include "installer/state.h"

namespace installer {

// Whether the archived name (a DOS name) matches the mask under
// platform::mask_rules_installer, letter case ignored. Both split into a
// drive (ignored), a directory part up to the last separator, a name part
// and an extension part (from the last dot of the final component). A mask with a wildcard in its name or extension
// matches in its directory and every directory below; one without must
// name the directory exactly. In the name and the extension a '?' stands
// for one character or for none at the end, a '*' for the rest. Untrusted:
// both come from the archive and the script; any text is fine.
bool matches_mask(const char* mask, const char* name);

// Whether the settings select the entry: a mask of include_masks matches
// its name and none of exclude_masks does.
bool selected_by_masks(const InstallSettings& settings, const char* name);

} // namespace installer
