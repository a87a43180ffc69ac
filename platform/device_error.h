// device_error.h - asking the program what to do when a device fails, or
// when a signal interrupts a call that waits.
//
// A medium that is write-protected or missing, or a device that reports a
// hardware fault, is something a user can often put right: a program that
// keeps control asks whether to retry the call, let it fail, ignore it or
// abort. This layer's file and disk calls that fail that way (EROFS: write
// protect; ENOMEDIUM, ENXIO: drive not ready; EIO: general failure) ask the
// handler a program installs; without one they fail as every other error
// does, so the programs that never install one see no difference.
#pragma once

#include <cstdint>

namespace platform {

// The device error codes of the PC's disk services for the three faults.
enum class DeviceError : uint8_t { write_protect = 0, drive_not_ready = 2, general_failure = 12 };

// What the call does next. abort: the handler has arranged for the program
// to end, and the call fails.
enum class DeviceAnswer : uint8_t { ignore = 0, retry = 1, abort = 2, fail = 3 };

struct DeviceErrorReport {
    DeviceError error;
    int fd;  // the descriptor of the failed call, -1 for a call on a path
};

// Whether fd is a character device (a terminal, a printer port) rather than
// a file on a disk.
bool is_character_device(int fd);

using DeviceErrorHandler = DeviceAnswer (*)(void* context, const DeviceErrorReport& report);

// Installs the handler (null: none). One for the program.
void set_device_error_handler(DeviceErrorHandler handler, void* context);

// For the calls of this layer: the answer to a call that failed with
// error_number on descriptor fd (-1 for a call on a path). fail when the
// error is not a device error or no handler is installed.
DeviceAnswer answer_device_error(int error_number, int fd);

// ---- calls that a signal interrupts ----------------------------------------

// A signal that a program defers (program_end.h) interrupts a call that
// waits: an open of a FIFO, a read of a hung network file system. This
// layer's calls do not simply make such a call again: they ask first
// whether the program goes on, so that a request to end is honoured at
// once. The handler runs in the ordinary flow of the program, not in a
// signal handler, so it may do anything: the installer runs its Ctrl-Break
// there, inside the call, as the break handler of a DOS program ran inside
// a DOS call. Deferring a signal installs one that goes on unless a
// deferred signal waits; without any, the call is made again.
using InterruptionHandler = bool (*)(void* context);
void set_interruption_handler(InterruptionHandler handler, void* context);

// For this layer's retry loops: true when the interrupted call is to be
// made again, false when it is to fail (IoStatus::interrupted).
bool go_on_after_interruption();

} // namespace platform
