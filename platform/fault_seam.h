// fault_seam.h - lets tests make file reads and writes fail for real.
//
// In a build with ZOK_FAULT_SEAM defined, the environment variable ZOK_FAULT
// names one fault, counted over file reads or writes (the console is never
// counted):
//   read:N     the N-th file read (1-based) fails with an I/O error
//   write:N    the N-th file write fails with an I/O error
//   short:N    the N-th file write writes half of its bytes (at least 0)
//   full:N     the N-th file write and every one after it fail: disk full
// In other builds the seam compiles to nothing.
#pragma once

#include <cstddef>

namespace platform {

enum class FaultAction { none, fail, short_write, disk_full };

// Called once per file read and file write; returns what to do with it.
FaultAction fault_for_read();
FaultAction fault_for_write();

// Reads ZOK_FAULT again and starts counting from zero, so one test process
// can try several faults. Does nothing in other builds.
void fault_seam_reset();

} // namespace platform
