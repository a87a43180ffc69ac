// fuzz_zip_comment.cpp - libFuzzer target for the converter's ZIP comment
// reader: any bytes as the archive.
//
// Besides not crashing, the reader must hand over bytes that stand in the
// file as they are (the comment is copied unchanged), never more than the
// format's 65,535, and nothing at all for a file that does not begin with a
// local file header.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "converter/comment_readers.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string comment = zokconv::read_zip_comment(fuzz_support::input_as_file(data, size));
    if (comment.empty()) return 0;
    if (comment.size() > 0xFFFF || size < 4 || std::memcmp(data, "PK\x03\x04", 4) != 0)
        __builtin_trap();
    if (memmem(data, size, comment.data(), comment.size()) == nullptr) __builtin_trap();
    return 0;
}
