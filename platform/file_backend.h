// file_backend.h - what the shared half of the file calls (file.cpp) and the
// system's backend (posix/file.cpp, windows/file.cpp) ask of each other.
// Only these files include it.
#pragma once

#include <cstddef>

#include "platform/file.h"

namespace platform::backend {

// ---- shared (file.cpp) ---------------------------------------------------------

// After a read of f failed with the system's error: make it again, give
// the bytes asked for as zeros (an ignored device error: a sector that
// could not be read gave whatever the buffer held, and the checks that
// follow every read of archive data then see them), or fail. The device
// error handler decides (device_error.h).
enum class ReadRecovery { retry, zeros, fail };
ReadRecovery recover_read(int error, File f);

// ---- the system's (posix/ or windows/file.cpp) ---------------------------------

// Writes every byte unless the device refuses; *done counts what went out.
// An ignored device error ends the write where it stood: the bytes not
// written are reported as such, never as written. With
// inject_device_error, the first write fails with the fault seam's device
// error (fault_seam.h) instead of reaching the system.
IoStatus file_write_all(File f, const unsigned char* data, size_t size, size_t* done,
                        bool inject_device_error);

} // namespace platform::backend
