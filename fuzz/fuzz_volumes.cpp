// fuzz_volumes.cpp - libFuzzer target: the volume writer's round trip.
// Entries chosen by the input (round_trip.h tells its layout) are packed
// by write/ into a multi-volume set whose volume size the input chooses,
// solid or not, enciphered or not, with an authenticity block in every
// volume or not.
//
// Beyond crashes, hangs and leaks it checks: the writer either writes the
// set or says the volume is too small (for an entry, or for the headers)
// or that the volume names ran out, and then leaves no volume behind; the set's bytes are the same with one
// packing worker and with two to four; every volume is at most the volume
// size; and the set reads back whole, from its first volume on, with the
// walk of every program: the volumes changed where entries go on, every
// entry in the order collected, its bytes as they were and its CRC
// passing, every volume's authenticity block passing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/round_trip.h"
#include "fuzz/scratch.h"
#include "platform/dir.h"

namespace {

// Volumes of at least this size, and no more than about this many: a few
// bytes of volume for a megabyte of data would only spend the run on
// thousands of files.
constexpr uint32_t smallest_volume = 64;
constexpr uint64_t most_volumes = 256;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::Plan plan = fuzz_support::parse_plan(data, size);
    if (plan.volume_size < smallest_volume) plan.volume_size = smallest_volume + plan.volume_size;
    uint64_t total = 0;
    for (const fuzz_support::PlannedEntry& e : plan.entries) total += e.bytes.size() + e.path.size() + 64;
    if (total / plan.volume_size > most_volumes) plan.volume_size = uint32_t(total / most_volumes) + smallest_volume;
    const std::string folder = fuzz_support::fresh_folder(fuzz_support::target_folder("fuzz_volumes"), "v");
    const std::vector<zok::write::InputEntry> inputs = fuzz_support::collect_plan_inputs(plan, folder);
    if (!inputs.empty()) {
        const fuzz_support::TwoWrites w = fuzz_support::write_twice(plan, inputs, folder);
        const zok::write::Failure& one = w.one;
        require(one.status == w.many.status);
        if (one.status != zok::write::Status::ok) {
            std::fprintf(stderr, "volume size %u: status %d (%s, %llu)\n", unsigned(plan.volume_size),
                         int(one.status), one.name.c_str(), (unsigned long long)one.size);
            require(one.status == zok::write::Status::volume_too_small ||
                    one.status == zok::write::Status::volume_too_small_for_headers ||
                    one.status == zok::write::Status::no_volume_name);
            require(w.one_files.empty());
        } else {
            require(!w.one_files.empty());
            require(w.one_files == w.many_files);
            for (const std::vector<uint8_t>& f : w.one_files) require(f.size() <= plan.volume_size);
            fuzz_support::require_reads_back(w.one_files, plan, inputs);
        }
    }
    fuzz_support::leave_folder();
    fuzz_support::empty_folder(folder);
    return 0;
}
