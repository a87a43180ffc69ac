// completion_test.cpp - the bash completion of zok and zokconv, run in
// bash with Debian's bash-completion loaded, as a shell would run it on
// Tab: a command line, the cursor at its end, and what it offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunResult;

constexpr char bash_completion[] = "/usr/share/bash-completion/bash_completion";

// Completes line (split at blanks; a blank at its end starts an empty word)
// in folder with the built zok first on PATH. What is offered, sorted: file
// names come in the order the folder gives them.
std::vector<std::string> completed(const std::string& line, const std::string& folder) {
    const std::string script = std::string("source ") + bash_completion + "\n" +
                               "source '" + ZOK_COMPLETION_PATH + "'\n"
                               R"(COMP_LINE=$1 COMP_POINT=${#1}
read -ra COMP_WORDS <<<"$1"
[[ $1 == *' ' ]] && COMP_WORDS+=('')
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMPREPLY=()
function=_zok
[[ ${COMP_WORDS[0]} == zokconv ]] && function=_zokconv
$function "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";
    testing_support::RunOptions options;
    options.cwd = folder;
    options.env = {"PATH=" + fs::path(ZOK_PATH).parent_path().string() + ":/usr/bin:/bin"};
    RunResult r = testing_support::run_program({"/bin/bash", "-c", script, "bash", line}, options);
    EXPECT_EQ(r.exit_code, 0) << line << "\n" << r.err;
    std::vector<std::string> offered;
    std::istringstream lines(r.out);
    for (std::string name; std::getline(lines, name);)
        if (!name.empty()) offered.push_back(name);
    std::sort(offered.begin(), offered.end());
    return offered;
}

using Names = std::vector<std::string>;

TEST(Completion, OffersCommandsOptionsFilesAndTheArchivesEntries) {
    ASSERT_TRUE(fs::exists(bash_completion))
        << "bash-completion is missing; scripts/setup.sh installs it";
    testing_support::TempDir dir;
    const std::string src = dir / "src";
    testing_support::make_dirs(src + "/docs/more");
    testing_support::write_file(src + "/README.TXT", "read me\r\n");
    testing_support::write_file(src + "/docs/guide.txt", "guide");
    testing_support::write_file(src + "/docs/my notes.txt", "notes");
    testing_support::write_file(src + "/docs/more/deep.txt", "deep");
    testing_support::RunOptions in_src;
    in_src.cwd = src;
    RunResult made =
        testing_support::run_program({ZOK_PATH, "a", dir / "setup.zok", "README.TXT", "docs"}, in_src);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    testing_support::make_dirs(dir / "out");
    testing_support::write_file(dir / "comment.txt", "a comment");
    // An archive whose folder stands here too: readline marks it itself.
    testing_support::RunOptions in_top;
    in_top.cwd = dir.path;
    made = testing_support::run_program({ZOK_PATH, "a", "src.zok", "src/docs/more"}, in_top);
    ASSERT_EQ(made.exit_code, 0) << made.err;

    const std::string in_dir = dir.path;
    const Names files{"comment.txt", "out", "setup.zok", "src", "src.zok"};
    const Names entries_at_top{"README.TXT", "docs/"};
    struct Case {
        const char* line;
        Names offered;
    } cases[] = {
        {"zok ", {"--help", "--version", "a", "cw", "d", "l", "t", "x"}},
        {"zok c", {"cw"}},
        {"zok a -m", {"-m0", "-m1", "-m2", "-m3", "-m4", "-m5", "-mm"}},
        {"zok a -s", {"-s", "-sfx"}},
        {"zok x -", {"--", "--password-file", "-j", "-n", "-o", "-p", "-q"}},
        {"zok t -", {"--", "--password-file", "-j", "-p", "-q"}},
        {"zok l -", {"--", "--password-file", "-p"}},
        {"zok a --t", {"--target"}},
        {"zok a -C", {"-C"}},
        {"zok a -L", {"-L"}},
        {"zok a --target ", {"linux", "windows"}},
        {"zok a -C ", {"out", "src"}},        // a folder
        {"zok cw -", {"-c-", "-u"}},
        {"zok a -z ", files},                 // an option's file
        {"zok a -av ", {}},                   // a name: nothing to offer
        {"zok a -v 10k ", files},             // the archive, after an option's value
        {"zok t ", files},                    // the archive
        {"zok t setup.zok ", entries_at_top}, // its entries, a folder at a time
        {"zok l setup.zok d", {"docs/"}},
        {"zok d setup.zok docs/", {"docs/guide.txt", "docs/more/", "docs/my notes.txt"}},
        {"zok t -q setup.zok docs/m", {"docs/more/", "docs/my notes.txt"}},
        {"zok t setup.zok docs/more/", {"docs/more/deep.txt"}},
        {"zok t -j 4 setup.zok ", entries_at_top},
        {"zok t src.zok ", {"src"}},
        {"zok t src.zok src/", {"src/docs"}},
        {"zok l -- setup.zok R", {"README.TXT"}},
        {"zok x setup.zok ", {"out", "src"}},           // the destination: folders
        {"zok x -o setup.zok out ", entries_at_top},    // then entries
        {"zok x setup.zok out README.TXT ", entries_at_top},
        {"zok t --password-file comment.txt setup.zok ", entries_at_top},
        {"zok cw setup.zok ", files},                   // the output file
        {"zok cw setup.zok out.txt ", {}},
        {"zok t missing.zok ", {}},                     // no archive, no entries
        {"zok q ", {}},
        {"zokconv --re", {"--report", "--reserve"}},
        {"zokconv -r", {"-r", "-r-"}},
        {"zokconv -c ", files},
        {"zokconv -j ", {}},
        {"zokconv -r ", files},
    };
    for (const Case& c : cases) EXPECT_EQ(completed(c.line, in_dir), c.offered) << c.line;
}

} // namespace
