// hidden_line.cpp - reading a password without echo, one key at a time.
//
// Plain C-level code with no allocation: the self-extractor stub links it.
#include "platform/hidden_line.h"

#include "platform/console.h"

namespace platform {

HiddenLine read_hidden_line(char* buffer, const HiddenLineOptions& options) {
    HiddenLine line;
    for (;;) {
        int key = console_key(false);
        if (key == key_end_of_input) {
            line.end = HiddenLineEnd::end_of_input;
            break;
        }
        if (key == key_enter || key == key_line_feed) break;
        if (key == key_backspace) {
            if (line.length > 0) {
                --line.length;
                if (options.show_stars) console_print("\b \b");
            }
            continue;
        }
        if (is_extended_key(key) && !options.extended_keys_count) continue;
        if (line.length == options.max_length) {
            line.too_long = true;
            continue;
        }
        if (options.show_stars) console_print("*");
        buffer[line.length++] = char(key & 0xFF);
        if (line.length == options.max_length && options.end_when_full) {
            line.end = HiddenLineEnd::full;
            break;
        }
    }
    buffer[line.length] = '\0';
    return line;
}

} // namespace platform
