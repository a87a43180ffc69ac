// expand.h - wildcards in the file arguments of `zok a`.
//
// Callers that start zok without a shell (the converter among them) pass
// masks such as "*.*" as they are, so zok expands them itself, with the
// rules of a DOS command line ("*.*" matches every name, letter case
// ignored; platform/dos_mask.h's mask_rules_command_line). Only the last
// component of an argument may hold wildcards.
#pragma once

#include <string>
#include <vector>

#include "write/collect.h"

namespace zok_cli {

struct ExpandResult {
    bool ok = true;
    std::string message;               // when not ok
    std::vector<std::string> missed;   // masks that matched nothing
};

// Replaces each argument with wildcards by the names of its directory (in
// the argument's folder) that match it, directories left out (links and
// special files are kept, so that collecting can report them); with
// recurse also by the matching files of every subdirectory below, and by
// the empty subdirectories whose names match, so that they are stored too.
// Links to directories are gone into only when follow_links is set, and a
// directory met again inside itself is not. Arguments without wildcards
// stay as they are.
ExpandResult expand_wildcards(const std::vector<zok::write::InputPath>& arguments, bool recurse,
                              bool follow_links, std::vector<zok::write::InputPath>* paths);

} // namespace zok_cli
