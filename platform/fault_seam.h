// fault_seam.h - lets tests make file calls fail for real.
//
// In a build with ZOK_FAULT_SEAM defined, the environment variable ZOK_FAULT
// names one fault, counted over the calls of one kind (the console is never
// counted):
//   read:N     the N-th file read (1-based) fails with an I/O error
//   write:N    the N-th file write fails with an I/O error
//   short:N    the N-th file write writes half of its bytes (at least 0)
//   full:N     the N-th file write and every one after it fail: disk full
//   DEVICE@CALL:N
//              the N-th call of kind CALL fails once as a failing device
//              does, where DEVICE is erofs (a write-protected medium),
//              enomedium or enxio (a drive that is not ready) or eio (a
//              general failure), and CALL is read, write, open (opening for
//              reading), create, mkdir or statfs (measuring free space).
//              The failure reaches the program's device error handler, so
//              a retry makes the call again, and that one goes through.
//   unnamed:N  the N-th creation of a file without a name fails as on a
//              file system that has none (file_create_unnamed)
// In other builds the seam compiles to nothing.
#pragma once

#include <cstddef>

namespace platform {

enum class FaultCall { read, write, open, create, make_directory, disk_space, unnamed };

enum class FaultAction { none, fail, short_write, disk_full, device_error, unsupported };

// Called once per file call of the kind; returns what to do with it. For
// device_error, fault_errno() is the error number to fail with. Outside the
// seam's build both are constants, so the shipped programs carry no code
// for faults.
#ifdef ZOK_FAULT_SEAM
FaultAction fault_for(FaultCall call);
int fault_errno();
#else
inline FaultAction fault_for(FaultCall) { return FaultAction::none; }
inline int fault_errno() { return 0; }
#endif

// Reads ZOK_FAULT again and starts counting from zero, so one test process
// can try several faults. Does nothing in other builds.
void fault_seam_reset();

} // namespace platform
