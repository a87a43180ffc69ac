// terminal_keys.h - how a terminal hands over the PC's keys: the escape
// sequences of the extended keys that VT-style terminals send.
//
// Both the plain stubs' one-key reads and the installer's keyboard decode
// the same sequences; the tables live here once.
#pragma once

namespace platform {

// ESC [ number ~ : Home, Insert, Delete, End, PgUp, PgDn, F1 to F10;
// unknown for any other number.
int vt_tilde_key(int number, int unknown);

// The final letter of ESC [ x or ESC O x: the arrows, Home and End;
// unknown for any other letter.
int vt_letter_key(int letter, int unknown);

// The rest of a control sequence whose ESC [ has been read and whose next
// byte is first; next_byte gives the bytes after it (negative: none came).
// Parameters and intermediates run up to a final byte; a sequence with
// anything but one plain number (modifier keys, reports) names no key and
// gives unknown, read whole. ESC [ [ A to E are the Linux console's F1 to F5.
int vt_control_sequence_key(int first, int (*next_byte)(void* context), void* context,
                            int unknown);

} // namespace platform
