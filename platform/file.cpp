// file.cpp - the file calls that are the same on every system: they are
// made of the backend's own calls (posix/file.cpp, windows/file.cpp;
// file_backend.h) and the fault seam, and call the system themselves
// nowhere.
#include "platform/file.h"

#include "platform/beneath.h"
#include "platform/device_error.h"
#include "platform/fault_seam.h"
#include "platform/file_backend.h"

namespace platform {

namespace backend {

ReadRecovery recover_read(int error, File f) {
    switch (answer_device_error(error, f.fd)) {
    case DeviceAnswer::retry: return ReadRecovery::retry;
    case DeviceAnswer::ignore: return ReadRecovery::zeros;
    // Any answer other than retry or ignore, present or added later, fails the read.
    default: return ReadRecovery::fail;
    }
}

} // namespace backend

const char* io_status_text(IoStatus status) {
    switch (status) {
    case IoStatus::ok: return "no error";
    case IoStatus::not_found: return "no such file or directory";
    case IoStatus::exists: return "file exists";
    case IoStatus::denied: return "permission denied";
    case IoStatus::is_directory: return "is a directory";
    case IoStatus::disk_full: return "disk full";
    case IoStatus::io_error: return "input/output error";
    case IoStatus::link_in_path: return "a symbolic link stands in its path";
    case IoStatus::interrupted: return "interrupted";
    }
    // Reached only by a value outside the enumerators, since the switch has no default.
    return "unknown error";
}

// Repeats file_read because one call may return fewer bytes than asked. *got is both the running
// total and the offset of the next read: with size 10 and a first read of 4, the second asks for 6
// at buffer + 4.
IoStatus file_read_full(File f, void* buffer, size_t size, size_t* got) {
    *got = 0;
    while (*got < size) {
        size_t n = 0;
        IoStatus status = file_read(f, static_cast<unsigned char*>(buffer) + *got, size - *got, &n);
        if (status != IoStatus::ok) return status;
        // End of file still returns ok, so a caller that needs every byte must compare *got with
        // size.
        if (n == 0) break;
        *got += n;
    }
    return IoStatus::ok;
}

IoStatus file_write(File f, const void* data, size_t size, size_t* written) {
    *written = 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Asked once per file_write, before the backend runs, so ZOK_FAULT counts calls of this
    // function, not bytes.
    switch (fault_for(FaultCall::write)) {
    case FaultAction::fail:
        return IoStatus::io_error;
    case FaultAction::disk_full:
        return IoStatus::disk_full;
    case FaultAction::short_write:
        // Halving rounds down: 5 bytes become 2, and 1 becomes 0.
        return backend::file_write_all(f, bytes, size / 2, written, false);
    case FaultAction::device_error:
        return backend::file_write_all(f, bytes, size, written, true);
    case FaultAction::none:
    // fault_for gives unsupported only for FaultCall::unnamed, so a write never sees it; the case
    // keeps the switch complete.
    case FaultAction::unsupported:
        break;
    }
    return backend::file_write_all(f, bytes, size, written, false);
}

void folder_close(Folder* f) { file_close(&f->handle); }

} // namespace platform
