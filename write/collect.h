// collect.h - turns the input paths of a new archive (zok a's arguments)
// into the list of entries to store.
//
// Everything is looked at before the archive is created: an unreadable
// directory or a file too large for the format stops the run before a
// single byte is written, and the archive being made can never appear among
// its own inputs. An input that cannot be stored (a link, a device, a pipe,
// a name the format cannot hold) is passed over and named in the result,
// so that the run can finish the archive and still say that it is not
// complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "write/status.h"

namespace zok::write {

struct InputEntry {
    std::string disk_path; // where to open it, relative to the current directory
    std::string dos_name;  // the name stored in the archive
    platform::FileInfo info;
};

// Why an input is passed over.
enum class PassOver {
    symbolic_link,
    special_file,       // a device, a pipe or a socket
    name_not_cp437,     // a character without a code page 437 form, or a '\'
    name_is_drive,      // it would be extracted as a drive letter
    name_too_long,      // PassedOver::name_size bytes, more than longest_name
};

struct PassedOver {
    std::string disk_path;
    PassOver reason = PassOver::special_file;
    size_t name_size = 0; // name_too_long: the stored name's length
};

struct CollectResult {
    Failure failure;                     // status ok, or why the run must stop
    std::vector<PassedOver> passed_over; // the inputs not stored, in the order met
};

// The longest name a reader keeps whole: a longer one fails its header check.
constexpr size_t longest_name = 79;

// Walks every path (directories recursively, their own entry first, then
// their contents in byte order of the names) and appends the entries to out.
// A name already collected is not collected again.
CollectResult collect_inputs(const std::vector<std::string>& paths,
                             std::vector<InputEntry>* out);

} // namespace zok::write
