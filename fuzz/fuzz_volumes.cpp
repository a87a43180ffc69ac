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

#include "fuzz/round_trip.h"
#include "fuzz/scratch.h"
#include "platform/dir.h"

namespace {

#define require(condition)                                                           \
    do {                                                                             \
        if (!(condition)) {                                                          \
            std::fprintf(stderr, "fuzz_volumes.cpp:%d: %s\n", __LINE__, #condition); \
            std::abort();                                                            \
        }                                                                            \
    } while (0)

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
    static std::string started_in;
    if (started_in.empty()) platform::current_directory(&started_in);
    const std::string folder = fuzz_support::fresh_folder(fuzz_support::target_folder("fuzz_volumes"), "v");
    const std::string inputs_folder = folder + "/in";
    platform::make_directory(inputs_folder.c_str());
    require(platform::change_directory(inputs_folder.c_str()) == platform::IoStatus::ok);

    const std::vector<std::string> paths = fuzz_support::make_inputs(plan, ".");
    std::vector<zok::write::InputEntry> inputs;
    std::vector<zok::write::InputPath> input_paths;
    for (const std::string& path : paths) input_paths.push_back({"", path});
    zok::write::CollectResult collected = zok::write::collect_inputs(input_paths, false, &inputs);
    require(collected.failure.status == zok::write::Status::ok);
    if (!inputs.empty()) {
        // Under the same name, which the authenticity records hold.
        const std::string one_path = folder + "/one/ARCHIVE.ZOK", many_path = folder + "/many/ARCHIVE.ZOK";
        platform::make_parent_directories(one_path.c_str());
        platform::make_parent_directories(many_path.c_str());
        const zok::write::Failure one = fuzz_support::write_archive(plan, inputs, one_path, 1);
        const zok::write::Failure many = fuzz_support::write_archive(plan, inputs, many_path, plan.workers);
        require(one.status == many.status);
        const std::vector<std::vector<uint8_t>> files = fuzz_support::read_set_files(one_path);
        if (one.status != zok::write::Status::ok) {
            std::fprintf(stderr, "volume size %u: status %d (%s, %llu)\n", unsigned(plan.volume_size),
                         int(one.status), one.name.c_str(), (unsigned long long)one.size);
            require(one.status == zok::write::Status::volume_too_small ||
                    one.status == zok::write::Status::volume_too_small_for_headers ||
                    one.status == zok::write::Status::no_volume_name);
            require(files.empty());
        } else {
            require(!files.empty());
            require(files == fuzz_support::read_set_files(many_path));
            for (const std::vector<uint8_t>& f : files) require(f.size() <= plan.volume_size);
            for (const zok::WalkOptions& walk : fuzz_support::every_walk()) {
                const fuzz_support::ReadBackSet back = fuzz_support::read_back_set(files, walk);
                require(back.end == zok::ReadStatus::end);
                require(back.authenticity_ok);
                if (plan.has_comment && !plan.comment.empty())
                    require(back.comment_ok && back.comment == plan.comment);
                require(back.entries.size() == inputs.size());
                for (size_t i = 0; i < inputs.size(); ++i) {
                    const fuzz_support::ReadBackEntry& e = back.entries[i];
                    require(e.name == inputs[i].dos_name);
                    require(e.directory == inputs[i].info.is_directory);
                    require(e.crc_ok);
                    if (e.directory) continue;
                    std::vector<uint8_t> bytes;
                    require(fuzz_support::read_whole_file(inputs[i].disk_path, &bytes));
                    require(e.bytes == bytes);
                }
            }
        }
    }
    require(platform::change_directory(started_in.c_str()) == platform::IoStatus::ok);
    fuzz_support::empty_folder(folder);
    return 0;
}
