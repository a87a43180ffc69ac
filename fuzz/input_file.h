// input_file.h - hands a fuzz input to code that reads a file by its path.
//
// The converter's comment readers open the archive themselves, so the
// target writes each input to one file in the process's scratch folder
// (scratch.h) and passes the path: the real readers run, not a copy of them
// over a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/scratch.h"

namespace fuzz_support {

// The path of a file that now holds exactly data.
inline const std::string& input_as_file(const uint8_t* data, size_t size) {
    static const std::string path = scratch_folder() + "/input";
    write_whole_file(path, data, size);
    return path;
}

} // namespace fuzz_support
