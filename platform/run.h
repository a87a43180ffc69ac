// run.h - starting another program from an argument vector and waiting for
// its exit code.
//
// Programs are never started through a shell: the caller hands over the
// words, and names or paths inside them reach the program as they are, so a
// file called "a;rm -rf ~.zip" is just a file name. The command text of a
// configuration is turned into words by split_command_words.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Splits command text into words at blanks and tabs; a double quote starts
// or ends a quoted run, in which blanks belong to the word (the quotes
// themselves are dropped). No other character is special: no variables, no
// wildcards, no escapes.
std::vector<std::string> split_command_words(const std::string& text);

struct ProgramSearch {
    // An absolute directory looked in before anything else (empty: none).
    // The converter puts its own folder here, where zok is installed.
    std::string first_directory;
    // Look in the current directory before PATH. Off when the current
    // directory holds files that came out of an archive.
    bool current_directory = true;
    // Use PATH entries that are relative (".", "", "bin"). Off for the same
    // reason: they would be looked up from the current directory.
    bool relative_path_entries = true;
};

// Finds the file that running name would start: a name with a '/' is taken
// as a path, any other name is looked for in first_directory, in the current
// directory (when allowed) and then in each directory of PATH. In every place the name is
// tried as given, then with ".COM" and ".EXE" appended, and each also
// ignoring letter case. Only executable regular files count. False when
// there is none.
bool find_program(const std::string& name, const ProgramSearch& search, std::string* path);

// What a program wrote, when it is kept instead of shown: standard output
// and standard error together, in the order written. Only the last
// keep_bytes are kept (cut says that more came before them), so a program
// that writes without end costs no memory.
struct ProgramOutput {
    size_t keep_bytes = 16384;
    std::string text;
    bool cut = false;
};

// Where the child runs among the processes of the terminal.
enum class ChildGroup : unsigned char {
    // In this program's process group: what a typed Ctrl-C reaches, it
    // reaches too (the converter's archivers, whose output it collects).
    shared,
    // In a process group of its own, which has the terminal of standard
    // input while the child runs, when this program has it: the child gets
    // the keys and the signal keys of the terminal as if a shell had
    // started it (a program run from an installer's script). Ctrl-Z stops
    // the child and then this program, so that the shell's `fg` brings both
    // back; the terminal returns to this program when the child has gone.
    own,
};

// Runs argv[0] (found by find_program) with the arguments argv[1..] and the
// environment of this process, and waits for it. Without output it has the
// standard handles of this process; with output, standard input is
// /dev/null (a question it asks ends at once instead of waiting unseen) and
// what it writes is collected in *output. Returns its exit code (128 + the
// signal number when a signal ended it), or -1 when it could not be started.
// A request to end that this program defers (platform/program_end.h) is
// passed on to the program (to its whole group when it has its own, so that
// what a shell started goes too), which is still waited for; the request
// stays for the caller to take.
int run_program_words(const std::vector<std::string>& argv, const ProgramSearch& search,
                      ProgramOutput* output = nullptr, ChildGroup group = ChildGroup::shared);

} // namespace platform
