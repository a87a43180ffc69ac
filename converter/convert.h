// convert.h - the conversion of one archive, and running the programs it
// needs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "platform/run.h"

namespace zokconv {

// Chooses the source type of the archive at path (extension, then
// signature) and converts it. Returns false when the run must stop at once
// (a failure with ONERROR ABORT, or a request to end by a signal).
bool convert_file(Run& run, const std::string& path);

// The pipeline for source type index type: 1 when finished (converted, or
// left as it was because the new archive compressed too little), 0 when not
// converted.
int convert_archive(Run& run, size_t type, const std::string& path);

// Runs a program: the words of command (configuration text), then each of
// data as one word of its own (paths and masks, never split or
// interpreted). The text they make together is limited to 127 characters.
// Returns 0, or -1 when it was too long, could not be started or ended
// with a non-zero exit code (exit_code is then 1).
// With output, what the program writes is kept there instead of shown
// (platform::run_program_words).
int run_program(Run& run, const std::string& command, const std::vector<std::string>& data,
                platform::ProgramOutput* output = nullptr);

// Deletes the temporary tree dir (a relative name beginning "$TMP$_").
// Every path it deletes must begin with "$TMP$_"; anything else ends the
// program with exit code 1. Links are removed, never followed.
void remove_temp_tree(Run& run, const std::string& dir);

// The ratio check: true when the new archive is too big to keep.
bool ratio_too_low(int64_t old_size, int64_t new_size, int ratio);

} // namespace zokconv
