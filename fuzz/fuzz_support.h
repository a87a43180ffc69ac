// fuzz_support.h - what the fuzz targets do alike around the code they
// exercise: stopping at a broken promise, walking an archive as each
// program walks it, running a program's loop in a folder of its own and
// coming back, calling a command with an argv.
//
// A broken promise prints its place and its text and aborts, so the fuzzer
// keeps the input as a crash and the replay tests stop where it broke. The
// targets that run a program change the current folder for its run and
// must come back before they look at what it left: every later input, and
// in the replay tests every later target, starts from the process's own
// folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/reader.h"
#include "platform/dir.h"

namespace fuzz_support {

// A promise that did not hold: the file (its name only), line and text of
// the condition, then a crash the fuzzer keeps.
[[noreturn]] inline void fail(const char* file, int line, const char* condition) {
    const char* slash = std::strrchr(file, '/');
    std::fprintf(stderr, "%s:%d: %s\n", slash != nullptr ? slash + 1 : file, line, condition);
    std::abort();
}

#define require(condition) ((condition) ? void(0) : fuzz_support::fail(__FILE__, __LINE__, #condition))

// The folder the process was in when a target first asked.
inline const std::string& starting_folder() {
    static const std::string path = [] {
        std::string here;
        platform::current_directory(&here);
        return here;
    }();
    return path;
}

// Makes folder the current one for a program's run.
inline void enter_folder(const std::string& folder) {
    starting_folder();
    require(platform::change_directory(folder.c_str()) == platform::IoStatus::ok);
}

// Back in the folder the process started in.
inline void leave_folder() {
    require(platform::change_directory(starting_folder().c_str()) == platform::IoStatus::ok);
}

// How many programs walk archives, and the walk of each: 0 the plain
// stub's, 1 the installer's, 2 zok's.
constexpr int program_walks = 3;
inline zok::WalkOptions program_walk(int which) {
    zok::WalkOptions o;
    if (which == 1) {  // the installer
        o.check_main_header = true;
        o.refuse_small_header_size = true;
        o.check_with_kept_name_length = true;
        o.data_at_header_size = true;
    } else if (which == 2) {  // zok
        o.check_main_header = true;
        o.data_must_fit = true;
    }
    return o;
}

// Runs a command's entry point with words as its argv (words[0] the
// program's name); its exit code.
inline int run_command(int (*command)(int argc, char** argv), const std::vector<std::string>& words) {
    std::vector<std::string> copies(words);
    std::vector<char*> argv;
    for (std::string& w : copies) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    return command(int(copies.size()), argv.data());
}

} // namespace fuzz_support
