// convert.h - the conversion of one archive, and running the programs it
// needs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "platform/run.h"

namespace zokconv {

// What a step came to, from running one program up to converting one
// archive. Only main ends the program: a result that stops the run travels
// up to it.
enum class StepResult : unsigned char {
    done,            // the step succeeded; for an archive: converted
    kept,            // the archive stays as it was: its new form compressed too little
    skipped,         // not an archive of a configured type: nothing done
    failed,          // reported; this archive is not converted, the run goes on
    abort_run,       // failed under ONERROR ABORT: the run stops, exit code 1
    unsafe_removal,  // a path to delete lay outside the temporary folders: reported,
                     // and the program ends at once with exit code 1
};

// Chooses the source type of the archive at path (extension, then
// signature) and converts it: done, kept, skipped, failed, abort_run or
// unsafe_removal. A request to end by a signal is left to the caller.
StepResult convert_file(Run& run, const std::string& path);

// The pipeline for source type index type: done, kept, failed (reported
// by the step that failed) or unsafe_removal.
StepResult convert_archive(Run& run, size_t type, const std::string& path);

// Runs a program: the words of command (configuration text), then each of
// data as one word of its own (paths and masks, never split or
// interpreted). The text they make together is limited to 127 characters.
// Returns done, or failed when it was too long, could not be started or
// ended with a non-zero exit code (exit_code is then 1).
// With output, what the program writes is kept there instead of shown
// (platform::run_program_words).
StepResult run_program(Run& run, const std::string& command, const std::vector<std::string>& data,
                       platform::ProgramOutput* output = nullptr);

// Deletes the temporary tree dir (a relative name beginning "$TMP$_").
// Every path it deletes must begin with "$TMP$_": at the first that does
// not, it reports "Cannot delete" with that path, deletes nothing more and
// returns unsafe_removal; else done. Links are removed, never followed.
StepResult remove_temp_tree(Run& run, const std::string& dir);

// The ratio check: true when the new archive is too big to keep.
bool ratio_too_low(int64_t old_size, int64_t new_size, int ratio);

} // namespace zokconv
