// collect.h - turns the input paths of a new archive (zok a's arguments)
// into the list of entries to store.
//
// Everything is looked at before the archive is created: an unreadable
// directory or a file too large for the format stops the run before a
// single byte is written, and the archive being made can never appear among
// its own inputs. An input that cannot be stored (a path that is not there,
// a link, a device, a pipe, a name the format cannot hold) is passed over
// and named in the result, so that the run can finish the archive and
// still say that it is not complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "write/status.h"

namespace zok::write {

// An input as given: a path, and the folder it is taken relative to (zok
// a's -C; empty: the current directory).
struct InputPath {
    std::string folder;
    std::string path;
};

struct InputEntry {
    std::string disk_path; // where to open it, relative to the current directory
    std::string dos_name;  // the name stored in the archive
    platform::FileInfo info;
};

// Why an input is passed over.
enum class PassOver {
    cannot_look,        // the name cannot be looked at (PassedOver::io): it is not there
    symbolic_link,      // without following links
    special_file,       // a device, a pipe or a socket
    link_loop,          // following links: a folder that holds itself
    broken_link,        // following links: one that leads to nothing, or round in a circle
    name_not_cp437,     // a character without a code page 437 form, or a '\'
    name_is_drive,      // it would be extracted as a drive letter
    name_too_long,      // PassedOver::name_size bytes, more than longest_name
};

struct PassedOver {
    std::string disk_path;
    PassOver reason = PassOver::special_file;
    size_t name_size = 0; // name_too_long: the stored name's length
    platform::IoStatus io = platform::IoStatus::ok; // cannot_look: why
};

struct CollectResult {
    Failure failure;                     // status ok, or why the run must stop
    std::vector<PassedOver> passed_over; // the inputs not stored, in the order met
    // What was taken off the front of paths to store them relative ("/",
    // "../", "a/../"), each once, in the order met.
    std::vector<std::string> taken_off;
};

// The longest name a reader keeps whole: a longer one fails its header check.
constexpr size_t longest_name = 79;

// Walks every path (directories recursively, their own entry first, then
// their contents in byte order of the names) and appends the entries to out.
// A path is stored relative to its folder, and one that is absolute or
// climbs out of it loses its front up to its last ".." part ("/usr/doc"
// is stored as usr\doc, "../a/b" as a\b), as tar does. A name already
// collected is not collected again. follow_links stores what a symbolic
// link stands for (a file's data, a folder's tree) under the link's name;
// otherwise links are passed over.
CollectResult collect_inputs(const std::vector<InputPath>& paths, bool follow_links,
                             std::vector<InputEntry>* out);

} // namespace zok::write
