// input_file.h - hands a fuzz input to code that reads a file by its path.
//
// The converter's comment readers open the archive themselves, so the
// target writes each input to one file of its own (in $TMPDIR, else /tmp)
// and passes the path: the real readers run, not a copy of them over a
// buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/file.h"

namespace fuzz_support {

// The path of a file that now holds exactly data; traps when it cannot be
// written, since a run that reads nothing would fuzz nothing.
inline const std::string& input_as_file(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/zok_fuzz_input." +
               std::to_string(getpid());
    }();
    platform::File f;
    size_t written = 0;
    if (platform::file_create(path.c_str(), 0, &f) != platform::IoStatus::ok) __builtin_trap();
    if (size > 0 && (platform::file_write(f, data, size, &written) != platform::IoStatus::ok ||
                     written != size))
        __builtin_trap();
    platform::file_close(&f);
    return path;
}

} // namespace fuzz_support
