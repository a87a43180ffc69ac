// settings.cpp - the mask lists of the installation settings.
#include "installer/settings.h"

#include <cstdlib>
#include <cstring>

#include "installer/events.h"

namespace installer {

namespace {

void add_mask(Installer& s, MaskList& list, const char* mask) {
    size_t n = strlen(mask) + 1;
    // The terminator counts towards the limit: with 65,530 bytes used, a mask of 4 characters
    // still fits (65,535), one of 5 is refused (65,536). A refusal leaves the list as it was.
    if (list.used + n > mask_list_limit) {
        raise_error(s, InstallError::out_of_memory);
        return;
    }
    // The result goes to a separate pointer because a failed realloc leaves the old block alive,
    // and the list must keep owning it.
    char* grown = static_cast<char*>(realloc(list.texts, list.used + n));
    if (grown == nullptr) {
        raise_error(s, InstallError::out_of_memory);
        return;
    }
    memcpy(grown + list.used, mask, n);
    list.texts = grown;
    list.used += n;
}

void clear(MaskList& list) {
    free(list.texts);
    list.texts = nullptr;
    list.used = 0;
}

} // namespace

void add_include_mask(Installer& s, const char* mask) { add_mask(s, s.settings.include_masks, mask); }
void add_exclude_mask(Installer& s, const char* mask) { add_mask(s, s.settings.exclude_masks, mask); }
void clear_include_masks(Installer& s) { clear(s.settings.include_masks); }
void clear_exclude_masks(Installer& s) { clear(s.settings.exclude_masks); }

// The returned pointer lies inside the list's block, so adding to or clearing the list makes it
// invalid.
const char* next_mask(const MaskList& list, size_t* at) {
    if (*at >= list.used) return nullptr;
    const char* mask = list.texts + *at;
    *at += strlen(mask) + 1;
    return mask;
}

} // namespace installer
