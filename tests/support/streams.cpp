// streams.cpp - pipes and redirected standard streams for tests.
#include "tests/support/streams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace testing_support {

// Moves bytes through pipes and FIFOs, and swaps the test program's descriptors 0 and 1 for a pipe
// or a temporary file. Each swap keeps a duplicate of the original descriptor in saved, and dup2
// from it undoes the swap; saved at -1 means nothing to put back. The read and write loops carry
// on after short transfers and EINTR.
Pipe::~Pipe() {
    close_end(read_end);
    close_end(write_end);
}

bool open_pipe(Pipe& p) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    p.read_end = fds[0];
    p.write_end = fds[1];
    return true;
}

void close_end(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

bool write_all(int fd, const std::string& bytes) {
    // Ignored for the whole process from here on: a write to a pipe without a reader then fails
    // with EPIPE and returns false, where the signal would end the test program.
    signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool read_exactly(int fd, void* into, size_t size, std::chrono::milliseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    char* bytes = static_cast<char*>(into);
    size_t have = 0;
    while (have < size) {
        struct pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, milliseconds_until(deadline, 1000));
        if (ready < 0 && errno == EINTR) continue;
        // One poll lasts at most 1000 ms, so a timeout alone does not mean the budget is spent.
        if (ready == 0) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            continue;
        }
        if (ready < 0) return false;
        ssize_t n = read(fd, bytes + have, size - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        have += size_t(n);
    }
    return true;
}

std::string read_to_end(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return out;
        out.append(buffer, size_t(n));
    }
}

int open_fifo_for_writing(const std::string& path, std::chrono::milliseconds budget) {
    // Without a reader a non-blocking open fails with ENXIO; once it works,
    // writes block again as they would on an ordinary open.
    int fd = -1;
    wait_until(
        [&] {
            fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            return fd >= 0 || errno != ENXIO;
        },
        budget);
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

PipedStdin::PipedStdin(const std::string& bytes) {
    Pipe p;
    // Nothing reads yet while the bytes are written, so they must fit into the pipe's buffer or
    // the write blocks forever.
    if (!open_pipe(p) || !write_all(p.write_end, bytes)) return;
    close_end(p.write_end);
    saved = dup(0);
    if (saved < 0 || dup2(p.read_end, 0) < 0) return;
    ok = true;
}

PipedStdin::~PipedStdin() {
    if (saved < 0) return;
    dup2(saved, 0);
    close_end(saved);
}

CapturedStdout::CapturedStdout() {
    // Text buffered before the capture must reach the real output, not the file.
    std::fflush(stdout);
    FILE* f = std::tmpfile();
    if (f == nullptr) return;
    // The duplicate keeps the temporary file alive after fclose.
    file = dup(fileno(f));
    std::fclose(f);
    saved = dup(1);
    dup2(file, 1);
}

std::string CapturedStdout::take() {
    std::string out;
    if (saved < 0) return out;
    std::fflush(stdout);
    dup2(saved, 1);
    close_end(saved);
    // Descriptor 1 shared this file offset, which now stands after the written text.
    if (lseek(file, 0, SEEK_SET) == 0) out = read_to_end(file);
    close_end(file);
    return out;
}

CapturedStdout::~CapturedStdout() { take(); }

} // namespace testing_support
