// report.h - the report of a run: one line per archive, for joining the
// reports of the parts of a collection converted apart.
//
// A line is a JSON object with the fields path, outcome ("converted",
// "failed" or "kept"), old_size, new_size, seconds and reason (empty
// unless the archive failed), appended to the report file in one write, so
// that workers and parts on one machine may share a file.
#pragma once

#include <cstdint>
#include <string>

#include "converter/convert.h"
#include "converter/converter.h"

namespace zokconv {

struct ArchiveReport {
    std::string path;
    const char* outcome = "failed";
    uint64_t old_size = 0;
    uint64_t new_size = 0; // the new archive's size; kept: the size that was too big; failed: 0
    double seconds = 0;
    std::string reason;
};

// The outcome a conversion's result gives in the report; nullptr for an
// archive that was not converted because it is none (skipped), which gets
// no line.
const char* report_outcome(StepResult result);

// The report line of one archive, with its line end. Texts are JSON
// strings: valid UTF-8 as it is, every byte of an invalid sequence and
// every control character as \u00XX.
std::string report_line(const ArchiveReport& report);

// Converts the archive at path (convert_file) and, when report_file is not
// empty, appends its line there. The reason is the first entry the
// conversion logged. "Cannot open report file" when it cannot be written.
StepResult convert_and_report(Run& run, const std::string& path, const std::string& report_file);

} // namespace zokconv
