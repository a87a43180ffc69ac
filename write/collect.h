// collect.h - turns the paths on zok's command line into the list of entries
// to store.
//
// Everything is looked at before the archive is created: an unreadable
// directory or a file too large for the format stops the run before a
// single byte is written, and the archive being made can never appear among
// its own inputs. An input that cannot be stored (a link, a device, a pipe,
// a name the format cannot hold) is passed over with a warning naming it,
// and counted, so that the run can finish the archive and still say that it
// is not complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace zok::write {

struct InputEntry {
    std::string disk_path; // where to open it, relative to the current directory
    std::string dos_name;  // the name stored in the archive
    platform::FileInfo info;
};

struct CollectResult {
    bool ok = true;
    int exit_code = 0;                 // when not ok: 1 failure, 2 bad argument
    std::string message;               // when not ok
    std::vector<std::string> warnings; // one per input not stored
    size_t not_stored = 0;             // inputs passed over
};

// The longest name a reader keeps whole: a longer one fails its header check.
constexpr size_t longest_name = 79;

// Walks every path (directories recursively, their own entry first, then
// their contents in byte order of the names) and appends the entries to out.
// A name already collected is not collected again.
CollectResult collect_inputs(const std::vector<std::string>& paths,
                             std::vector<InputEntry>* out);

} // namespace zok::write
