// status.h - why the writer stopped: one status for the whole library, and
// the record that carries it with what it concerns.
//
// The writer finds a failure deep down (a volume that cannot be renamed, an
// input that changed between two reads) but has no say over what the user
// is told or how the program ends: it fills a Failure and returns false, and
// the program turns the record into its message and exit code in one place
// (tools/zok/write_messages.cpp). The record holds the facts a message
// needs, never the message itself.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace zok::write {

// The fields of Failure each status uses are named behind it.
enum class Status {
    ok,
    // An input path that cannot be stored as given (name: the path).
    path_empty,
    cannot_read_directory,    // name, io
    cannot_read,              // name (an input file), io
    input_too_large,          // name: 4 GiB or more when it was collected
    input_grew,               // name: it reached 2 GiB while it was read
    input_changed,            // name: read again, it did not give the same bytes
    cannot_spool,             // name (the input), io: its packed data found no scratch file
    cannot_read_spool,        // io: the packed data could not be read back
    // The files written (name: the volume, unless said otherwise).
    no_volume_name,           // name: the volume after which no name follows
    archive_exists,
    cannot_create,            // io
    cannot_write,             // io
    archive_too_large,        // beyond the format's 32-bit positions
    name_not_recordable,      // the name does not fit the authenticity record
    cannot_read_back,         // name: the temporary volume, io
    cannot_set_permissions,   // io
    cannot_make_executable,   // io
    appeared_meanwhile,       // another program made a file of the name meanwhile
    volume_too_small,         // size: the volume size; name: the entry that finds no room
    volume_too_small_for_headers, // size: the volume size
};

struct Failure {
    Status status = Status::ok;
    std::string name; // the path, volume or entry it concerns
    platform::IoStatus io = platform::IoStatus::ok;
    uint64_t size = 0;
};

} // namespace zok::write
