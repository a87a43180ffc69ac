// fuzz_replay.h - runs a fuzz target's seeds and saved crashers as an
// ordinary test, so an input that once broke a parser keeps being tried by
// every build, sanitizers included, and not only by a fuzzing run.
//
// A test file includes one target's source with its entry point renamed and
// hands that function to replay_fuzz_inputs; a broken promise inside the
// target aborts the test run, as it stops the fuzzer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace fuzz_replay {

using OneInput = int (*)(const uint8_t* data, size_t size);

// Feeds every file of fuzz/seeds/TARGET and fuzz/crashers/TARGET to one
// input; returns how many there were.
inline size_t replay_fuzz_inputs(const std::string& target, OneInput one_input) {
    size_t count = 0;
    for (const char* kind : {"seeds", "crashers"}) {
        std::string dir = std::string(ZOK_FUZZ_DIR) + "/" + kind + "/" + target;
        for (const std::string& name : testing_support::directory_names(dir)) {
            if (name[0] == '.') continue;
            std::string bytes = testing_support::read_file(dir + "/" + name);
            one_input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++count;
        }
    }
    return count;
}

} // namespace fuzz_replay
