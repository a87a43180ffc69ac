// jobs.h - converting several archives at once (-j N).
//
// Each archive is converted by a worker: a copy of this run in a process of
// its own (platform::start_worker), which loads the configuration again and
// so reserves a comment file of its own, and which has a current folder of
// its own, the one the conversion changes into and out of. Threads would
// share both, and with them every relative name the conversion uses.
// Nested archives inside one archive are still converted one after the
// other, by that archive's worker.
//
// The outcome is the one of converting one at a time: the same archives
// made, the same exit code. The workers' screen output is shown whole and
// in the order of the list (the first archive not yet finished as it
// comes, the others when their turn comes), so the screen reads as one at
// a time; every log entry a worker or its nested runs write names its
// archive. Two archives that would become the same new archive are never
// converted at the same time: the later one waits, so the earlier one gets
// the name, as one at a time. When an archive ends the run (ONERROR ABORT,
// a refused removal), the workers on archives after it in the list are
// stopped, and none is started after it; one that had already finished
// stays converted.
#pragma once

#include <string>
#include <vector>

#include "converter/convert.h"
#include "converter/converter.h"

namespace zokconv {

// Converts every archive of paths with up to jobs workers at once, each
// with its line in report_file (when not empty). Gives what ends the run:
// abort_run or unsafe_removal when an archive did, else done; run.exit_code
// is 1 when any archive failed. A request to end (a signal) is passed on
// to the workers, which tidy up; it is left to the caller.
StepResult convert_in_parallel(Run& run, const std::vector<std::string>& paths, unsigned jobs,
                               const std::string& report_file);

} // namespace zokconv
