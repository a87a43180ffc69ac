// terminal_keys.cpp - the VT key sequences.
#include "platform/terminal_keys.h"

#include "platform/keys.h"

namespace platform {

int vt_tilde_key(int number, int unknown) {
    switch (number) {
    case 1: case 7: return key_home;
    case 2: return key_insert;
    case 3: return key_delete;
    case 4: case 8: return key_end;
    case 5: return key_page_up;
    case 6: return key_page_down;
    case 11: case 12: case 13: case 14: case 15: return key_f1 + (number - 11);
    // The numbering skips 16, so F6 starts at 17 and needs its own offset: 18 gives key_f1 + 5 +
    // 1, F7. Both ranges rely on consecutive function key codes.
    case 17: case 18: case 19: case 20: case 21: return key_f1 + 5 + (number - 17);
    default: return unknown;
    }
}

int vt_letter_key(int letter, int unknown) {
    switch (letter) {
    case 'A': return key_up;
    case 'B': return key_down;
    case 'C': return key_right;
    case 'D': return key_left;
    case 'H': return key_home;
    case 'F': return key_end;
    default: return unknown;
    }
}

int vt_control_sequence_key(int first, int (*next_byte)(void* context), void* context,
                            int unknown) {
    int c = first;
    if (c == '[') {
        c = next_byte(context);
        return c >= 'A' && c <= 'E' ? key_f1 + (c - 'A') : unknown;
    }
    int number = 0;
    bool has_number = false;
    bool other = false;
    while (c >= 0x20 && c <= 0x3F) {
        if (c >= '0' && c <= '9') {
            has_number = true;
            // Once number reaches 1000, further digits are read but dropped, so it stays at or
            // below 9999, cannot overflow and still matches no key.
            if (number < 1000) number = number * 10 + (c - '0');
        } else {
            other = true;
        }
        c = next_byte(context);
    }
    // A negative c, when next_byte had nothing to give, ends the loop above and lands here; so
    // does 1;5A, whose semicolon set other though its final letter is valid.
    if (c < 0x40 || c > 0x7E || other) return unknown;
    if (c == '~') return has_number ? vt_tilde_key(number, unknown) : unknown;
    return has_number ? unknown : vt_letter_key(c, unknown);
}

} // namespace platform
