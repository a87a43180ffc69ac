// comment_readers.h - the comments of ZIP and ARJ archives, read as the
// converter understands those formats.
#pragma once

#include <string>

namespace zokconv {

// The comment of the archive at path, or empty when there is none or the
// file is no archive of the format (untrusted input: any bytes, any size).
// ZIP: the file begins with a local file header and its end record, found
// backwards from the end, gives the comment's length; the comment's bytes
// are taken as they are. ARJ: the text behind the archive's name in the main
// header, up to its zero byte, each line feed preceded by a carriage return.
std::string read_zip_comment(const std::string& path);
std::string read_arj_comment(const std::string& path);

} // namespace zokconv
