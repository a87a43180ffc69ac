// masks.cpp - INCLUDE and EXCLUDE masks against archived names.
//
// The rule (platform::mask_rules_installer) is the one DOS programs used
// for 8.3 names, with one difference that only long names see: the name
// and extension parts are compared whole, where DOS cut them to 8 and 3
// characters. Cut, the mask "CONFIG-LOCAL.INI" would also pick
// "CONFIG-LOCAL-OLD.INI", and "*.HTM" every ".HTML" file; for 8.3 names
// both rules agree. Forward and backward slashes both separate
// directories, so a mask written either way works. Letter case is ignored
// for ASCII letters only: the accented letters of code page 437 in an
// archived name (0x80 to 0xA5) match only themselves, as they always have
// here.
#include "installer/masks.h"

#include "installer/settings.h"
#include "platform/dos_mask.h"

namespace installer {

bool matches_mask(const char* mask, const char* name) {
    return platform::dos_mask_match(mask, name, platform::mask_rules_installer);
}

bool selected_by_masks(const InstallSettings& settings, const char* name) {
    bool included = false;
    size_t at = 0;
    for (const char* m = next_mask(settings.include_masks, &at); m && !included;
         m = next_mask(settings.include_masks, &at))
        included = matches_mask(m, name);
    if (!included) return false;
    at = 0;
    for (const char* m = next_mask(settings.exclude_masks, &at); m; m = next_mask(settings.exclude_masks, &at))
        if (matches_mask(m, name)) return false;
    return true;
}

} // namespace installer
