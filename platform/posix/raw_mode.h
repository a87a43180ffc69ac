// raw_mode.h - the terminal mode that lets every key through, shared by the
// one-key reads of the console and the installer's terminal session.
#pragma once

#include <termios.h>

namespace platform {

// Non-canonical, no echo, no signals from keys (Ctrl-C is the key 3), Enter
// as CR, Ctrl-S and Ctrl-Q as keys; reads return as soon as a byte is there.
void make_raw_key_mode(struct termios* mode);

} // namespace platform
