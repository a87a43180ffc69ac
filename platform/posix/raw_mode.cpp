// raw_mode.cpp - the raw key mode of a POSIX terminal.
#include "platform/posix/raw_mode.h"

namespace platform {

void make_raw_key_mode(struct termios* mode) {
    mode->c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
    // Enter arrives as CR (13) and Ctrl-S and Ctrl-Q as keys, as on the PC.
    mode->c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);
    mode->c_cc[VMIN] = 1;
    mode->c_cc[VTIME] = 0;
}

} // namespace platform
