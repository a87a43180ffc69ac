// listing.h - zok l: what an archive holds, as a table, with its comment
// and the outcome of its authenticity check above it.
#pragma once

#include <string>
#include <vector>

#include "tools/zok/archive_in.h"

namespace zok_cli {

// Lists the entries that the masks and names pick (selection.h; all when
// there are none). Returns the exit code: 0, or 1 when the archive cannot
// be read to its end or a name given is not in it.
int list_archive(const std::string& archive, const std::vector<std::string>& masks);

// One line on a volume's authenticity; with_volume names the volume.
std::string authenticity_summary(const VolumeAuthenticity& v, bool with_volume);

} // namespace zok_cli
