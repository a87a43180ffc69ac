// main.cpp - `zokconv`, the archive converter: read the command line,
// find and load the configuration, settle the log, collect every archive,
// convert each, exit with 0 or 1.
//
// The configuration is ZOKCONV.CFG from the current folder, the user's
// configuration folder or the program's folder (or the file -c names), and
// is loaded before the command line is acted on, so a missing file is
// reported even for an empty command line. The log goes beside it when that
// folder is writable. A nested run is this same program started inside a
// temporary directory, told the configuration and the log of its parent:
// the temporary directory holds what came out of an archive, and a
// ZOKCONV.CFG among those files must never be taken for the configuration.
#include <clocale>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "converter/config.h"
#include "converter/convert.h"
#include "converter/converter.h"
#include "converter/search.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/path.h"
#include "platform/program_end.h"
#include "platform/system.h"

namespace {

const char usage_text[] =
    "\nzokconv - converts archives of other formats into the first format of ZOKCONV.CFG"
    "\n"
    "\nUsage: zokconv [switches] ARCHIVE..."
    "\n"
    "\n  ARCHIVE   an archive, a directory (every archive in it), or a directory and"
    "\n            a mask, e.g. *.* or /srv/files/*.ZIP"
    "\n  -r        search the subdirectories too (-r- off, the default)"
    "\n  -n-       leave archives inside archives as they are (-n on, the default)"
    "\n  -k-       give new archives the time they were made (-k keeps the old"
    "\n            archive's date and time, the default)"
    "\n  -c FILE   the configuration (default: ZOKCONV.CFG in the current folder,"
    "\n            in ~/.config/zok, or beside zokconv, the first found)"
    "\n  -l FILE   the log (default: zokconv.LOG beside the configuration, or in"
    "\n            the current folder when that is not writable)"
    "\n  --version the version of zokconv"
    "\n";

// How the run ends after the conversions, last the result of the one that
// stopped them (or of the last one). A signal ends the program as it asked,
// after the conversion under way has tidied up; but a refused removal ends
// it at once with exit code 1, since nothing more may be deleted. ONERROR
// ABORT gives exit code 1; otherwise the run's own exit code (1 when any
// step failed).
int end_of_run(const zokconv::Run& run, zokconv::StepResult last) {
    using zokconv::StepResult;
    platform::Signal sig = last == StepResult::unsafe_removal ? platform::Signal::none
                                                              : platform::take_deferred_signal();
    if (sig != platform::Signal::none) {
        zokconv::report(run, std::string("Stopped by ") + platform::signal_name(sig));
        platform::end_program_by_signal(sig);
    }
    switch (last) {
    case StepResult::abort_run:
    case StepResult::unsafe_removal:
        return 1;
    case StepResult::done:
    case StepResult::kept:
    case StepResult::skipped:
    case StepResult::failed:
        break;
    }
    return run.exit_code;
}

// path made absolute against the current folder.
std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string here;
    if (!platform::current_directory(&here)) return path;
    return platform::path_join(here, path);
}

std::string joined(const std::vector<std::string>& folders) {
    std::string text;
    for (size_t i = 0; i < folders.size(); ++i)
        text += (i == 0 ? "" : i + 1 == folders.size() ? " or " : ", ") + folders[i];
    return text;
}

} // namespace

int main(int argc, char** argv) {
    using namespace zokconv;
    std::setlocale(LC_TIME, "");
    static Run run;
    run.output_is_terminal = platform::console_output_is_terminal();
    // A signal that ends the run is taken between steps, so that the
    // conversion under way removes its temporary folder first (the archiver
    // it waits for is passed the signal too).
    using platform::Signal;
    for (Signal sig : {Signal::interrupt, Signal::terminate, Signal::hang_up, Signal::quit})
        platform::set_signal_policy(sig, platform::SignalPolicy::defer);

    char own[4096];
    if (platform::own_path(argc > 0 ? argv[0] : nullptr, own, sizeof own))
        run.program_path = own;
    else
        run.program_path = argc > 0 ? argv[0] : "zokconv";

    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        platform::console_print("zokconv " ZOK_VERSION "\n");
        return 0;
    }
    Arguments arguments;
    CommandLine command_line = parse_command_line(args, &run.options, &arguments);

    if (!arguments.config_file.empty()) {
        run.config_path = absolute(arguments.config_file);
    } else {
        std::vector<std::string> folders = config_folders(run.program_path);
        if (!find_config_file(folders, &run.config_path)) {
            screen(run, std::string("\nCannot open ") + config_file_name + ": it is in none of " +
                            joined(folders));
            return 1;
        }
    }
    run.log_file_name = arguments.log_file.empty()
                            ? log_path_beside(run.config_path, run.program_path)
                            : absolute(arguments.log_file);

    size_t line = 0;
    switch (load_config(run.config_path, &run.config, &line)) {
    case ConfigStatus::ok:
        break;
    case ConfigStatus::cannot_open:
        screen(run, "\nCannot open " + run.config_path);
        return 1;
    case ConfigStatus::no_memory_types:
        report(run, "Not enough memory for archiver definitions");
        return 1;
    case ConfigStatus::no_memory_list:
        report(run, "Not enough memory");
        return 1;
    case ConfigStatus::too_few_types:
        screen(run, "\nConfiguration should contain at least two archive types");
        return 1;
    case ConfigStatus::line_too_long:
        screen(run, "\nLine " + std::to_string(line) + " of " + run.config_path +
                        " is longer than " + std::to_string(longest_config_line) +
                        " characters; nothing is converted");
        return 1;
    }

    if (command_line == CommandLine::usage) {
        screen(run, usage_text);
        return 1;
    }

    StringList found;
    std::set<std::string> seen;
    for (const std::string& argument : arguments.archives) {
        std::string directory, mask;
        search_place_of(argument, &directory, &mask);
        if (!find_archives(run.config, directory, mask, run.options.recurse_subdirs, &found,
                           &seen)) {
            report(run, "Not enough memory");
            return 1;
        }
    }
    if (found.count == 0) {
        screen(run, "\nNo archives to process");
        return 0;
    }

    StepResult last = StepResult::done;
    while (const char* path = list_next(&found)) {
        if (platform::pending_deferred_signal() != platform::Signal::none) break;
        last = convert_file(run, path);
        if (last == StepResult::abort_run || last == StepResult::unsafe_removal) break;
    }
    int exit_code = end_of_run(run, last);
    list_free(&found);
    config_free(&run.config);
    return exit_code;
}
