// output.cpp - everything the stub prints goes through here.
//
// Texts of the stub go out byte for byte. Archived names are DOS names: they
// are shown in this platform's form (slashes, UTF-8), and on a terminal their
// control bytes appear as the PC's glyphs, so a name can never smuggle an
// escape sequence onto the user's screen.
#include "archive/dos_name.h"
#include "platform/console.h"
#include "sfx/sfx.h"

namespace sfx {

void print(const char* text) { platform::console_print(text); }

void print_name(const SfxState& s, const char* dos_name) {
    char shown[path_capacity];
    if (zok::dos_name_to_display(dos_name, s.output_is_terminal, shown, sizeof shown))
        platform::console_print(shown);
}

} // namespace sfx
