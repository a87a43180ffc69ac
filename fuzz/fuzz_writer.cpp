// fuzz_writer.cpp - libFuzzer target: the writer's round trip. Entries
// chosen by the input (names, sizes, bytes; round_trip.h tells the input's
// layout) are made as files, collected as zok a collects them and packed by
// write/ at the input's level, solid or not, in audio mode or not,
// enciphered or not, with a comment and an authenticity block or not.
//
// Beyond crashes, hangs and leaks it checks: writing what was collected
// always succeeds; the archive's bytes are the same with one packing
// worker and with two to four (the input says how many); and the archive
// reads back with the walk of every program (the plain stub's, the
// installer's, zok's) to its end: the comment as given, the authenticity
// block passing, every entry in the order collected, under its name, a
// directory as a directory, every file's bytes unpacked (deciphered) as
// they were, with a passing CRC.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/round_trip.h"
#include "fuzz/scratch.h"
#include "platform/dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::Plan plan = fuzz_support::parse_plan(data, size);
    plan.volume_size = 0;
    const std::string folder = fuzz_support::fresh_folder(fuzz_support::target_folder("fuzz_writer"), "w");
    const std::vector<zok::write::InputEntry> inputs = fuzz_support::collect_plan_inputs(plan, folder);
    if (!inputs.empty()) {
        const fuzz_support::TwoWrites w = fuzz_support::write_twice(plan, inputs, folder);
        require(w.one.status == zok::write::Status::ok);
        require(w.many.status == zok::write::Status::ok);
        require(w.one_files.size() == 1);
        require(w.one_files == w.many_files);
        fuzz_support::require_reads_back(w.one_files, plan, inputs);
    }
    fuzz_support::leave_folder();
    fuzz_support::empty_folder(folder);
    return 0;
}
