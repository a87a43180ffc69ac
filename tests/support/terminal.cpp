// terminal.cpp - children on pseudo-terminals for tests.
#include "tests/support/terminal.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace testing_support {

// Runs a child on the far side of a pseudo-terminal while the test works the master side.
// start_on_terminal opens the pair, records the initial settings and starts the child; after that
// read_terminal alone adds to output and sets hung_up, and the waiting functions call it in short
// slices. finish_terminal comes last: it drains the output until the hang-up, then collects the
// child's end. Settings are read through the master, so they can be compared before, during and
// after the child's run.
TerminalModes terminal_modes(int fd) {
    TerminalModes m;
    termios t;
    if (fd < 0 || tcgetattr(fd, &t) != 0) return m;
    m.valid = true;
    m.input_flags = unsigned(t.c_iflag);
    m.output_flags = unsigned(t.c_oflag);
    m.control_flags = unsigned(t.c_cflag);
    m.local_flags = unsigned(t.c_lflag);
    m.characters.assign(reinterpret_cast<const char*>(t.c_cc), sizeof t.c_cc);
    m.canonical = (t.c_lflag & ICANON) != 0;
    return m;
}

TerminalModes terminal_modes_of(const std::string& path) {
    // O_NOCTTY keeps the opened device from becoming the test program's controlling terminal.
    int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    TerminalModes m = terminal_modes(fd);
    if (fd >= 0) close(fd);
    return m;
}

bool same_modes(const TerminalModes& a, const TerminalModes& b) {
    // Settings that could not be read equal nothing, not even each other. The canonical field
    // needs no comparison, as it is a bit of local_flags.
    return a.valid && b.valid && a.input_flags == b.input_flags && a.output_flags == b.output_flags &&
           a.control_flags == b.control_flags && a.local_flags == b.local_flags &&
           a.characters == b.characters;
}

Terminal::~Terminal() {
    if (master >= 0) close(master);
    master = -1;
}

namespace {

bool start_on_terminal(Terminal& t, const std::function<void(ChildOptions&)>& start,
                       const TerminalOptions& options) {
    // A Terminal serves one start only; a second would lose the open master.
    if (t.master >= 0) return false;
    struct winsize size;
    memset(&size, 0, sizeof size);
    size.ws_row = (unsigned short)options.rows;
    size.ws_col = (unsigned short)options.columns;
    int slave = -1;
    if (openpty(&t.master, &slave, nullptr, nullptr,
                options.rows > 0 || options.columns > 0 ? &size : nullptr) != 0)
        return false;
    // A program the child runs has no business with the test's side.
    fcntl(t.master, F_SETFD, FD_CLOEXEC);
    if (!options.typed_ahead.empty()) {
        termios quiet;
        // Echo must be off before the keys are typed, since the terminal echoes at the moment
        // input arrives, not when the child reads it.
        if (tcgetattr(t.master, &quiet) == 0) {
            quiet.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(t.master, TCSANOW, &quiet);
        }
        type_on_terminal(t, options.typed_ahead);
    }
    // Taken after echo was turned off, so with typed_ahead the initial settings are those without
    // echo.
    t.initial = terminal_modes(t.master);
    ChildOptions child_options;
    child_options.cwd = options.cwd;
    child_options.env = options.env;
    child_options.terminal = slave;
    start(child_options);
    // The test must not keep the child's side open: the hang-up comes only once every descriptor
    // for it is closed.
    close(slave);
    return t.child.pid > 0;
}

} // namespace

bool start_program_on_terminal(Terminal& t, const std::vector<std::string>& argv,
                               const TerminalOptions& options) {
    return start_on_terminal(
        t, [&](ChildOptions& o) { start_program(t.child, argv, o); }, options);
}

bool start_function_on_terminal(Terminal& t, const std::function<void()>& body,
                                const TerminalOptions& options) {
    return start_on_terminal(
        t, [&](ChildOptions& o) { start_function(t.child, body, o); }, options);
}

bool read_terminal(Terminal& t, std::chrono::milliseconds wait) {
    if (t.hung_up || t.master < 0) return false;
    struct pollfd p = {t.master, POLLIN, 0};
    int ready = poll(&p, 1, int(wait.count()));
    // Silence within the wait is not a hang-up, so true says only that the terminal is still
    // there, not that output grew.
    if (ready == 0 || (ready < 0 && errno == EINTR)) return true;
    char buffer[4096];
    ssize_t n = ready > 0 ? read(t.master, buffer, sizeof buffer) : -1;
    if (n > 0) {
        t.output.append(buffer, size_t(n));
        return true;
    }
    if (n < 0 && errno == EINTR) return true;
    // EIO: every end of the child's side is closed.
    t.hung_up = true;
    return false;
}

bool wait_for_output(Terminal& t, const std::string& text, size_t count,
                     std::chrono::milliseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    for (;;) {
        size_t found = 0;
        // The search resumes one character on, so overlapping matches count: "aa" is found twice
        // in "aaa".
        for (size_t at = t.output.find(text); at != std::string::npos && found < count;
             at = t.output.find(text, at + 1))
            ++found;
        // Checked before the hang-up, so text that arrived just before the child closed its side
        // still counts.
        if (found >= count) return true;
        if (t.hung_up || t.master < 0 || std::chrono::steady_clock::now() >= deadline) return false;
        read_terminal(t, std::chrono::milliseconds(milliseconds_until(deadline, 100)));
    }
}

bool wait_for_raw_mode(Terminal& t, std::chrono::milliseconds budget) {
    return wait_until(
        [&t] {
            TerminalModes m = terminal_modes(t.master);
            return m.valid && !m.canonical;
        },
        budget);
}

bool type_on_terminal(Terminal& t, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(t.master, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

ChildEnd finish_terminal(Terminal& t, const Answer& answer, std::chrono::milliseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    // With an answer to give, the output is looked at often; without, the
    // reads wait longer.
    const int step = answer ? 5 : 100;
    while (std::chrono::steady_clock::now() < deadline) {
        if (answer) {
            // The answer gets the whole output each round, not just the new part, so it must
            // remember what it has already answered or the same keys are typed again.
            std::string keys = answer(t.output);
            if (!keys.empty() && !type_on_terminal(t, keys)) break;
        }
        if (!read_terminal(t, std::chrono::milliseconds(milliseconds_until(deadline, step)))) break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    // The child gets what is left of the same budget, 0 ms when the reading used it up.
    return wait_for_end(t.child, left);
}

} // namespace testing_support
