// main.cpp - `zokconv`, the archive converter: read the command line,
// find and load the configuration, settle the log, collect every archive,
// convert each (or list them), exit with 0 or 1.
//
// The configuration is ZOKCONV.CFG from the current folder, the user's
// configuration folder, the system's or the program's folder (the order is
// config_folders', converter/config.h), or the file -c names, and
// is loaded before the command line is acted on, so a missing file is
// reported even for an empty command line. A nested run is this same
// program started inside a temporary directory, told the configuration,
// the log and the limits of its parent: the temporary directory holds what
// came out of an archive, and a ZOKCONV.CFG among those files must never be
// taken for the configuration. A nested run at a depth beyond the limit, or
// one that finds more archives than the tally allows, converts nothing and
// tells its parent by its exit code.
//
// The list of archives can be cut into parts (--shard) that machines
// convert apart, and printed instead of converted (--list); -j converts
// several at once (converter/jobs.h).
#include <clocale>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "converter/config.h"
#include "converter/convert.h"
#include "converter/converter.h"
#include "converter/jobs.h"
#include "converter/report.h"
#include "converter/search.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/path.h"
#include "platform/program_end.h"
#include "platform/run.h"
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
    "\n  -c FILE   the configuration (default: the first ZOKCONV.CFG in the current"
    "\n            folder, ~/.config/zok, /etc/xdg/zok, /etc/zok, the installation's"
    "\n            etc/zok, or beside zokconv)"
    "\n  -l FILE   the log (default: zokconv.LOG beside a configuration in the"
    "\n            current folder, else in ~/.local/state/zok)"
    "\n  -j N      convert N archives at once (default 1)"
    "\n  --list    print the archives that would be converted, one a line, and"
    "\n            convert nothing (-0: each ended by a NUL instead)"
    "\n  --shard K/N  only the K-th of N parts of the archives (by a hash of each"
    "\n            path relative to its ARCHIVE argument: the same on every machine)"
    "\n  --report FILE  append one JSON line per archive to FILE"
    "\n  --max-depth N  refuse archives nested deeper than N levels (default 8)"
    "\n  --max-inside N refuse archives holding more than N archives (default 1000)"
    "\n  --reserve SIZE refuse archives whose contents would leave less than SIZE"
    "\n            free on the disk (default 100M; K, M, G; 0: no check)"
    "\n  --version the version of zokconv"
    "\n";

// How the run ends after the conversions, last the result of the one that
// stopped them (or of the last one). A signal ends the program as it asked,
// after the conversion under way has tidied up; but a refused removal ends
// it at once with exit code 1, since nothing more may be deleted. ONERROR
// ABORT gives exit code 1; otherwise the run's own exit code (1 when any
// step failed). When anything failed, the last line on the screen says
// where the log is (the run a user started only; nested runs leave that to
// it).
int end_of_run(zokconv::Run& run, zokconv::StepResult last) {
    using zokconv::StepResult;
    platform::Signal sig = last == StepResult::unsafe_removal ? platform::Signal::none
                                                              : platform::take_deferred_signal();
    int exit_code = run.exit_code;
    if (last == StepResult::abort_run || last == StepResult::unsafe_removal) exit_code = 1;
    if (sig != platform::Signal::none) {
        zokconv::report(run, std::string("Stopped by ") + platform::signal_name(sig));
        exit_code = 1;
    }
    if (exit_code != 0 && run.depth == 0)
        zokconv::screen(run, "\nSee " + run.log_file_name + " for what failed");
    if (sig != platform::Signal::none) {
        zokconv::config_free(&run.config);
        platform::end_program_by_signal(sig);
    }
    return exit_code;
}

std::string joined(const std::vector<std::string>& folders) {
    std::string text;
    for (size_t i = 0; i < folders.size(); ++i)
        text += (i == 0 ? "" : i + 1 == folders.size() ? " or " : ", ") + folders[i];
    return text;
}

// The archives, each ended by a line feed or a NUL, as they are: for
// another program to read. On a terminal names are shown as the screen
// shows them.
void list_archives(const zokconv::Run& run, const std::vector<std::string>& paths, bool nul) {
    std::string text;
    for (const std::string& path : paths) {
        text += path;
        text += nul ? '\0' : '\n';
    }
    if (run.output_is_terminal && !nul) zokconv::screen(run, text);
    else platform::console_write(text.data(), text.size());
}

// A nested run, before it converts anything: at a depth beyond the limit,
// or with more archives inside the top archive than the limit allows, it
// ends with the limit's exit code (none: it goes on).
zokconv::Limit nested_limit(zokconv::Run& run, size_t found) {
    using zokconv::Limit;
    const zokconv::Limits& limits = run.options.limits;
    if (run.depth == 0 || found == 0) return Limit::none;
    if (run.depth > limits.max_depth) return Limit::depth;
    uint64_t total = 0;
    if (!run.tally_path.empty() && zokconv::add_to_tally(run.tally_path, found, &total) &&
        total > limits.max_inside)
        return Limit::inside;
    return Limit::none;
}

// Everything after the program path is known; the exit code.
int convert_collection(zokconv::Run& run, const std::vector<std::string>& args) {
    using namespace zokconv;
    if (args.size() == 1 && args[0] == "--version") {
        platform::console_print("zokconv " ZOK_VERSION "\n");
        return 0;
    }
    Arguments arguments;
    CommandLine command_line = parse_command_line(args, &run.options, &arguments);

    if (!arguments.config_file.empty()) {
        run.config_path = platform::path_inside(run.start_folder, arguments.config_file);
    } else {
        std::vector<std::string> folders = config_folders(run.program_path, ZOK_INSTALLED_CONFIG_DIR);
        if (!find_config_file(folders, &run.config_path)) {
            screen(run, std::string("\nCannot open ") + config_file_name + ": it is in none of " +
                            joined(folders));
            return 1;
        }
    }
    run.log_file_name =
        arguments.log_file.empty()
            ? default_log_path(run.config_path, run.start_folder, run.program_path)
            : platform::path_inside(run.start_folder, arguments.log_file);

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
    run.depth = arguments.depth;
    run.tally_path = arguments.tally_file;
    run.log_tag = arguments.log_tag;

    StringList found;
    std::set<std::string> seen;
    for (const std::string& argument : arguments.archives) {
        std::string directory, mask;
        search_place_of(argument, &directory, &mask);
        if (!find_archives(run.config, directory, mask, run.options.recurse_subdirs,
                           arguments.shard, &found, &seen)) {
            report(run, "Not enough memory");
            return 1;
        }
    }
    std::vector<std::string> paths;
    paths.reserve(found.count);
    while (const char* path = list_next(&found)) paths.push_back(path);
    list_free(&found);

    if (arguments.list) {
        // What a conversion would take: the signatures are looked at too.
        std::vector<std::string> archives;
        for (const std::string& path : paths)
            if (source_type_of(run.config, path) != 0) archives.push_back(path);
        list_archives(run, archives, arguments.nul_separated);
        return 0;
    }
    if (paths.empty()) {
        screen(run, "\nNo archives to process");
        return 0;
    }
    Limit limit = nested_limit(run, paths.size());
    if (limit != Limit::none) return limit_exit_code(limit);

    StepResult last = StepResult::done;
    if (arguments.jobs > 1 && paths.size() > 1 && platform::workers_available()) {
        last = convert_in_parallel(run, paths, arguments.jobs, arguments.report_file);
    } else {
        for (const std::string& path : paths) {
            if (platform::pending_deferred_signal() != platform::Signal::none) break;
            last = convert_and_report(run, path, arguments.report_file);
            if (last == StepResult::abort_run || last == StepResult::unsafe_removal) break;
            if (last == StepResult::limit_reached) return limit_exit_code(run.limit);
        }
    }
    return end_of_run(run, last);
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
    platform::current_directory(&run.start_folder);

    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    int exit_code = convert_collection(run, args);
    config_free(&run.config);
    return exit_code;
}
