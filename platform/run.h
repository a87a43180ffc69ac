// run.h - starting another program from an argument vector and waiting for
// its exit code.
//
// Programs are never started through a shell: the caller hands over the
// words, and names or paths inside them reach the program as they are, so a
// file called "a;rm -rf ~.zip" is just a file name. The command text of a
// configuration is turned into words by split_command_words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/program_end.h"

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

// Adds what the program wrote next, keeping the last keep_bytes.
inline void program_output_add(ProgramOutput* output, const char* bytes, size_t size) {
    output->text.append(bytes, size);
    if (output->text.size() > output->keep_bytes) {
        output->text.erase(0, output->text.size() - output->keep_bytes);
        output->cut = true;
    }
}

// A look at the world while a program runs: keep_going is asked every few
// tens of milliseconds, and when it answers false the program is sent
// SIGTERM and still waited for. The converter stops an archiver this way
// before it fills the disk.
struct ProgramWatch {
    bool (*keep_going)(void* context) = nullptr;
    void* context = nullptr;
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
// stays for the caller to take. With watch, the program is stopped as soon
// as the watch says so.
int run_program_words(const std::vector<std::string>& argv, const ProgramSearch& search,
                      ProgramOutput* output = nullptr, const ProgramWatch* watch = nullptr,
                      ChildGroup group = ChildGroup::shared);

// ---- workers: copies of this program, each on a piece of work of its own ----

// A worker is this program forked: it starts with all of the caller's
// state, does one piece of work and ends with its result as exit code. What
// it writes to standard output and standard error comes back through a
// pipe, so that the caller can show the output of several workers each in
// one piece. Being a process, a worker has a current directory of its own.
struct Worker {
    int process = -1;   // its process id
    int output = -1;    // the end of the pipe that reads what it writes; -1 once it closed
    std::string text;   // what it wrote and the caller has not taken yet
    bool ended = false;
    int exit_code = 0;  // once ended: its exit code, 128 + the signal number when one ended it
};

// Whether this system can make workers: POSIX forks, Windows cannot copy a
// running program, and a program there does its pieces one after another.
bool workers_available();

// Starts work(context) in a worker; its return value (0 to 255) becomes the
// worker's exit code. The worker ends without running the caller's exit
// steps, which are the caller's own. False when no process could be made.
bool start_worker(int (*work)(void* context), void* context, Worker* out);

// Waits until one of the count workers wrote something or ended, a request
// to end that this program defers arrived, or wait_ms passed. What came is
// appended to each worker's text; a worker whose output closed is waited
// for and marked ended with its exit code.
void watch_workers(Worker* const* workers, size_t count, int wait_ms);

// Passes sig (not none) on to a worker that has not ended.
void signal_worker(const Worker& worker, Signal sig);

} // namespace platform
