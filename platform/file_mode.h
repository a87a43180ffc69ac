// file_mode.h - permission bits that DOS attributes cannot express.
//
// A self-extracting archive is a program on this platform, so the writer has
// to mark it executable, and an archive made here keeps each entry's Unix
// permissions for the readers to put back; DOS knew no such bits, which is
// why this lives apart from the attribute mapping of file.h. Everything is
// done through an open handle, so the bits land on the very file or
// directory that was written, never on whatever a name points to later.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace platform {

// Gives the open file the mode 0755 less the process's umask.
IoStatus file_make_executable(File f);

// Gives the open file or directory the permission bits mode & 0777, as they
// are (the umask does not apply); set-user-ID, set-group-ID and sticky are
// never set.
IoStatus file_set_permissions(File f, uint16_t mode);

// The permission bits of the file info describes, as file_set_permissions
// takes them, for a file that is to replace it: its mode's on POSIX; on
// Windows, which has no mode, 0666 less the write bits when the file is
// read-only.
uint16_t file_permissions(const FileInfo& info);

// Opens a directory so that its time and permissions can be set through the
// handle. A link at the name is not followed (IoStatus::not_found), nor is
// anything that is not a directory opened.
IoStatus directory_open(const char* path, File* out);

} // namespace platform
