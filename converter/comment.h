// comment.h - carrying an archive comment across, and updating the lines
// of file-list files after a conversion.
#pragma once

#include <cstdint>
#include <string>

#include "converter/converter.h"

namespace zokconv {

// Writes the comment of the old archive (source type index type) into
// run.config.comment_file_name; afterwards that file exists (empty when no
// comment was found). ZOK archives go through "ZOK CW -C-"; ZIP and ARJ
// archives are read here; other formats give an empty file. Does nothing
// when the configuration never used "$CMT$".
void extract_comment(Run& run, const std::string& path, size_t type);

// Empties the comment file once the new archive is packed; it stays,
// reserved for the next archive of this run. Nothing without "$CMT$".
void empty_comment_file(Run& run);

// Rewrites, in place and with the same length, the first line of the list
// file that names the archive of old_path: the new extension over the old
// one and the new size over the old. Silent when nothing fits.
void update_file_list(Run& run, const std::string& entry, const std::string& old_path,
                      uint32_t old_size, uint32_t new_size);

// Replaces old_size by new_size in line, right-aligned, without changing the
// line's length; leaves the line as it is when that cannot be done.
void replace_size(std::string* line, uint32_t old_size, uint32_t new_size);

} // namespace zokconv
