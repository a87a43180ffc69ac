// keyboard_input.cpp - key bytes from a POSIX descriptor.
//
// Waited for with poll even without a time-out: a signal ends poll whatever
// its handler's flags say (a read might be restarted), so the program sees
// a stop and continue, or a request to end, at once.
#include "platform/keyboard_input.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

// Waits up to ms milliseconds (-1: without limit) for input on fd; poll's
// answer.
int wait_for_input(int fd, int ms) {
    struct pollfd p;
    p.fd = fd;
    p.events = POLLIN;
    p.revents = 0;
    return poll(&p, 1, ms);
}

} // namespace

int keyboard_input_read(Keyboard& k, uint8_t* into, size_t room, int timeout_ms) {
    int ready = wait_for_input(k.fd, timeout_ms < 0 ? -1 : timeout_ms);
    if (ready == 0) return input_timeout;
    if (ready < 0) return errno == EINTR ? input_interrupted : input_end;
    ssize_t n = read(k.fd, into, room);
    if (n > 0) return int(n);
    if (n < 0 && errno == EINTR) return input_interrupted;
    return input_end;
}

void keyboard_input_wait(Keyboard& k, int ms) { wait_for_input(k.fd, ms); }

bool keyboard_terminal_sends_sequences() { return true; }

} // namespace platform
