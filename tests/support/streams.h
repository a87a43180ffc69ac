// streams.h - pipes and the test program's own standard streams, for tests
// of code that reads or writes a descriptor.
//
// Descriptors are plain ints here, as the platform layer's File holds one.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "tests/support/wait.h"

namespace testing_support {

// A pipe; both ends still open are closed when the record goes.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe();
};
bool open_pipe(Pipe& pipe);

// Closes fd when it is open and marks it closed (-1).
void close_end(int& fd);

bool write_all(int fd, const std::string& bytes);
// Reads exactly size bytes; false when the input ends or the budget passes
// first.
bool read_exactly(int fd, void* into, size_t size, std::chrono::milliseconds budget = wait_budget);
// Reads until the end of the input.
std::string read_to_end(int fd);

// Opens a FIFO for writing once a reader has opened it; -1 when none did
// within the budget.
int open_fifo_for_writing(const std::string& path, std::chrono::milliseconds budget = wait_budget);

// Standard input reads bytes from a pipe, then the end of the input, for the
// life of the object. ok is false when it could not be set up.
struct PipedStdin {
    int saved = -1;
    bool ok = false;
    explicit PipedStdin(const std::string& bytes);
    PipedStdin(const PipedStdin&) = delete;
    PipedStdin& operator=(const PipedStdin&) = delete;
    ~PipedStdin();
};

// Standard output goes into a file until take() puts it back and returns
// what was written.
struct CapturedStdout {
    int saved = -1;
    int file = -1;
    CapturedStdout();
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;
    std::string take();
    ~CapturedStdout();
};

} // namespace testing_support
