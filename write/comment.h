// comment.h - the archive comment in the form the main header keeps it:
// the text itself, or the text packed like the entries when that is smaller.
//
// The comment lives inside the main header, whose size is a 16-bit field
// that also counts the main header's and the comment header's fixed bytes,
// so what the archive keeps of it is limited more tightly than the text's
// own 16-bit size: a packed comment may be longer as text than a stored one.
// The text is taken in the archive's form (code page 437, CR LF) as it is;
// turning a file people wrote into that form is the program's business.
#pragma once

#include <cstddef>
#include <string>

#include "archive/format.h"
#include "write/writer.h"

namespace zok::write {

// The text's size is a 16-bit field of the comment header.
constexpr size_t longest_comment_text = 0xFFFF;
// What the main header can hold of it, stored or packed.
constexpr size_t longest_comment_block = 0xFFFF - main_header_size - comment_header_size;

// Puts text into options as the comment, packed at level when level is
// above 0 and packing makes it smaller, else stored. False when what the
// archive would keep is longer than longest_comment_block
// (comment_kept_size tells how long).
bool set_comment(ArchiveOptions* options, const std::string& text, int level);

// The bytes the main header keeps of the comment in options.
size_t comment_kept_size(const ArchiveOptions& options);

} // namespace zok::write
