// convert.h - the conversion of one archive, and running the programs it
// needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "platform/run.h"

namespace zokconv {

// How the last part of every temporary folder of a conversion begins: the
// removal deletes nothing outside such a folder, and the archive search
// never enters one.
constexpr char temp_prefix[] = "$TMP$_";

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
    limit_reached,   // a limit of Limits was reached (run.limit says which): the archive
                     // is not converted; a nested run ends at once and tells its parent
                     // by its exit code, and the run at depth 0 reports it
};

// The sizes a conversion saw: the old archive's, and the new archive's
// when one was made (also one thrown away for its ratio), else 0.
struct ArchiveSizes {
    uint64_t old_size = 0;
    uint64_t new_size = 0;
};

// The source type of the file at path: the first of types 1 and up whose
// name is its extension (after the last dot, case ignored) and whose
// signature, if any, begins the file. 0 when none.
size_t source_type_of(const Config& config, const std::string& path);

// The path the archive at path gets once converted: its extension (after
// the last dot) replaced by the name of the target type, types[0].
std::string converted_path(const Config& config, const std::string& path);

// Chooses the source type of the archive at path and converts it: done,
// kept, skipped, failed, abort_run, unsafe_removal, or (in a nested run)
// limit_reached. A request to end by a signal is left to the caller.
StepResult convert_file(Run& run, const std::string& path, ArchiveSizes* sizes = nullptr);

// The pipeline for source type index type: done, kept, failed (reported
// by the step that failed), limit_reached or unsafe_removal.
StepResult convert_archive(Run& run, size_t type, const std::string& path,
                           ArchiveSizes* sizes = nullptr);

// Runs a program: the words of command (configuration text), then each of
// data as one word of its own (paths and masks, never split or
// interpreted). The text they make together is limited to 127 characters.
// Returns done, or failed when it was too long, could not be started or
// ended with a non-zero exit code (exit_code is then 1).
// With output, what the program writes is kept there instead of shown
// (platform::run_program_words); with watch, the program is stopped when
// the watch says so.
StepResult run_program(Run& run, const std::string& command, const std::vector<std::string>& data,
                       platform::ProgramOutput* output = nullptr,
                       const platform::ProgramWatch* watch = nullptr);

// Deletes the temporary tree dir, a folder whose last part begins with
// "$TMP$_" (relative, or absolute for the folder a conversion packs in).
// Every path it deletes must lie in such a folder: at the first that does
// not, it reports "Cannot delete" with that path, deletes nothing more and
// returns unsafe_removal; else done. Links are removed, never followed.
StepResult remove_temp_tree(Run& run, const std::string& dir);

// The exit code with which a nested run tells its parent that a limit was
// reached inside (limit not none), and back: none for every other code.
// The codes lie above the converter's own 0 and 1 and below the codes of
// signals.
int limit_exit_code(Limit limit);
Limit limit_of_exit_code(int code);

// Adds count to the number kept in the tally file (a decimal number; a
// missing or empty file holds 0) and gives the new total. False when the
// file cannot be written.
bool add_to_tally(const std::string& tally_path, uint64_t count, uint64_t* total);

// The ratio check: true when the new archive is too big to keep.
bool ratio_too_low(int64_t old_size, int64_t new_size, int ratio);

} // namespace zokconv
