// destination.cpp - DOS texts to platform paths.
//
// The script sees DOS texts (backslashes), because that is what its
// language and its users write; only where a text touches the file system
// does it become a path here.
#include "installer/destination.h"

#include <cstring>

#include "archive/dos_name.h"
#include "platform/path.h"
#include "platform/system.h"

namespace installer {

bool destination_to_path(const char* dos_text, char* out, size_t capacity) {
    const char* p = dos_text;
    size_t used = 0;
    if (zok::dos_drive_number(p) != 0) {
        // A system with drives keeps the drive; elsewhere it is dropped.
        if (platform::paths_have_drives) {
            if (capacity < 3) return false;
            out[used++] = p[0];
            out[used++] = ':';
        }
        p += 2;
    }
    if (used == 0 && p[0] == '~' && (p[1] == '\\' || p[1] == '/' || p[1] == '\0')) {
        const char* home = platform::home_directory();
        if (home == nullptr) home = "/";
        used = strlen(home);
        if (used + 1 >= capacity) return false;
        memcpy(out, home, used);
        if (p[1] != '\0') {
            if (used == 0 || !platform::is_path_separator(out[used - 1])) out[used++] = platform::path_separator;
            p += 2;
        } else {
            p += 1;
        }
    }
    return zok::dos_name_to_path(p, out + used, capacity - used);
}

} // namespace installer
