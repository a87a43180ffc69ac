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

void print_dos_text(const SfxState& s, const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        char utf8[4];
        size_t n = zok::cp437_to_utf8(*p, s.output_is_terminal, utf8);
        platform::console_write(utf8, n);
    }
}

} // namespace sfx
