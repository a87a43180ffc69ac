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
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/round_trip.h"
#include "fuzz/scratch.h"
#include "platform/dir.h"

namespace {

#define require(condition)                                                          \
    do {                                                                            \
        if (!(condition)) {                                                         \
            std::fprintf(stderr, "fuzz_writer.cpp:%d: %s\n", __LINE__, #condition); \
            std::abort();                                                           \
        }                                                                           \
    } while (0)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::Plan plan = fuzz_support::parse_plan(data, size);
    plan.volume_size = 0;
    static std::string started_in;
    if (started_in.empty()) platform::current_directory(&started_in);
    const std::string folder = fuzz_support::fresh_folder(fuzz_support::target_folder("fuzz_writer"), "w");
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
        // Under the same name, which the authenticity record holds.
        const std::string one_path = folder + "/one/ARCHIVE.ZOK", many_path = folder + "/many/ARCHIVE.ZOK";
        platform::make_parent_directories(one_path.c_str());
        platform::make_parent_directories(many_path.c_str());
        const zok::write::Failure one = fuzz_support::write_archive(plan, inputs, one_path, 1);
        require(one.status == zok::write::Status::ok);
        const zok::write::Failure many =
            fuzz_support::write_archive(plan, inputs, many_path, plan.workers);
        require(many.status == zok::write::Status::ok);
        const std::vector<std::vector<uint8_t>> files = fuzz_support::read_set_files(one_path);
        require(files.size() == 1);
        require(files == fuzz_support::read_set_files(many_path));

        for (const zok::WalkOptions& walk : fuzz_support::every_walk()) {
            const fuzz_support::ReadBackSet back = fuzz_support::read_back_set(files, walk);
            require(back.end == zok::ReadStatus::end);
            require(back.authenticity_ok);
            if (plan.has_comment && !plan.comment.empty()) require(back.comment_ok && back.comment == plan.comment);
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
    require(platform::change_directory(started_in.c_str()) == platform::IoStatus::ok);
    fuzz_support::empty_folder(folder);
    return 0;
}
