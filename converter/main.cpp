// main.cpp - `zokconv`, the archive converter: settle the log name, load the
// configuration, read the command line, collect every archive, convert
// each, exit with 0 or 1.
//
// The configuration is ZOKCONV.CFG beside the program file and is loaded
// before the command line is looked at, so a missing file is reported even
// for an empty command line. A nested run is this same program started
// with "-R *.*" inside a temporary directory; it finds the same
// configuration and writes to the same log.
#include <clocale>
#include <string>
#include <vector>

#include "converter/config.h"
#include "converter/convert.h"
#include "converter/converter.h"
#include "converter/search.h"
#include "platform/console.h"
#include "platform/system.h"

namespace {

const char usage_text[] =
    "\nzokconv - converts archives of other formats into the first format of ZOKCONV.CFG"
    "\n"
    "\nUsage: zokconv [switches] ARCHIVES"
    "\n"
    "\n  ARCHIVES  a directory and a mask, e.g. *.* or /srv/files/*.ZIP"
    "\n  -r        search the subdirectories too (-r- off, the default)"
    "\n  -n-       leave archives inside archives as they are (-n on, the default)"
    "\n  -k-       give new archives the time they were made (-k keeps the old"
    "\n            archive's date and time, the default)"
    "\n";

} // namespace

int main(int argc, char** argv) {
    using namespace zokconv;
    std::setlocale(LC_TIME, "");
    static Run run;
    run.output_is_terminal = platform::console_output_is_terminal();

    char own[4096];
    if (platform::own_path(argc > 0 ? argv[0] : nullptr, own, sizeof own))
        run.program_path = own;
    else
        run.program_path = argc > 0 ? argv[0] : "zokconv";
    run.log_file_name = log_name_for(run.program_path);

    std::string config_path = config_path_for(run.program_path);
    switch (load_config(config_path, &run.config)) {
    case ConfigStatus::ok:
        break;
    case ConfigStatus::cannot_open:
        screen(run, "\nCannot open " + config_path);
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
    }

    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string argument;
    bool have_argument = false;
    if (parse_command_line(args, &run.options, &argument, &have_argument) == CommandLine::usage) {
        screen(run, usage_text);
        return 1;
    }

    StringList found;
    if (have_argument) {
        std::string directory, mask;
        resolve_search_path(argument, &directory, &mask);
        if (!find_archives(run.config, directory, mask, run.options.recurse_subdirs, &found)) {
            report(run, "Not enough memory");
            return 1;
        }
    }
    if (found.count == 0) {
        screen(run, "\nNo archives to process");
        return 0;
    }

    while (const char* path = list_next(&found)) {
        if (!convert_file(run, path)) return 1;
    }
    list_free(&found);
    config_free(&run.config);
    return run.exit_code;
}
