// fuzz_arj_comment.cpp - libFuzzer target for the converter's ARJ comment
// reader: any bytes as the archive.
//
// Besides not crashing, the reader must give text without a zero byte in
// which every line feed follows a carriage return it put there, and which,
// those carriage returns taken out again, stands in the file as it is;
// nothing at all for a file that does not begin with the ARJ header id.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "converter/comment_readers.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string comment = zokconv::read_arj_comment(fuzz_support::input_as_file(data, size));
    if (comment.empty()) return 0;
    if (size < 5 || data[0] != 0x60 || data[1] != 0xEA) __builtin_trap();
    std::string original;
    for (size_t i = 0; i < comment.size(); ++i) {
        if (comment[i] == '\0') __builtin_trap();
        if (comment[i] == '\r' && i + 1 < comment.size() && comment[i + 1] == '\n') continue;
        if (comment[i] == '\n' && (i == 0 || comment[i - 1] != '\r')) __builtin_trap();
        original += comment[i];
    }
    if (memmem(data, size, original.data(), original.size()) == nullptr) __builtin_trap();
    return 0;
}
