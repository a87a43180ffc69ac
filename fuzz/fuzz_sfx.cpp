// fuzz_sfx.cpp - libFuzzer target: the plain self-extractor's own run
// (sfx::run) over arbitrary bytes as its file, extracting, testing or
// listing in a scratch folder.
//
// Input: one byte of switches (bits 0-1 the command: extract, test, list,
// extract; bit 2 output to a terminal, so names and texts are shown as
// glyphs), then the file: the archive at offset 0 or behind a stub. Every
// further marker begins the next volume, written as SETUP.Z00, SETUP.Z01,
// ... beside the stub's own name SETUP.EXE, where the stub looks for them;
// the first volume is read from memory. Standard input is made empty, so
// the end of input answers every prompt (Quit at the overwrite question,
// No for the password for all, the end of the password, continue at the
// comment). The archive mutator (archive_mutator.h) keeps the checks
// right, so names, attributes, methods and flags vary behind them.
//
// Beyond crashes and hangs it checks what the stub promises: testing and
// listing create nothing; extraction creates files and directories only
// below the current folder (nothing appears beside it), only under names
// of the archive's entries, and every file it leaves has the CRC of one of
// the archive's headers, since a file that fails its check is deleted.
// Inputs whose headers claim more than output_bound bytes are passed over
// (output_bound.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/dos_name.h"
#include "archive/reader.h"
#include "fuzz/archive_mutator.h"
#include "fuzz/input_volumes.h"
#include "fuzz/output_bound.h"
#include "fuzz/scratch.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "sfx/sfx.h"

namespace {

constexpr size_t prefix = 1;  // the switch byte

#define require(condition)                                                        \
    do {                                                                          \
        if (!(condition)) {                                                       \
            std::fprintf(stderr, "fuzz_sfx.cpp:%d: %s\n", __LINE__, #condition);  \
            std::abort();                                                         \
        }                                                                         \
    } while (0)

// What the archive's headers allow to be left behind: the names (as paths,
// with the folders on their way) and the data CRCs of every file header
// whose check passes.
struct Allowed {
    std::set<std::string> names;
    std::set<uint32_t> crcs;
};

Allowed allowed_outputs(const std::vector<fuzz_support::PassingHeader>& headers) {
    Allowed allowed;
    for (const fuzz_support::PassingHeader& h : headers) {
        if (!h.path.empty()) {
            const std::string& name = h.path;
            for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
                allowed.names.insert(name.substr(0, slash) + "/");
            allowed.names.insert(name);
            allowed.names.insert(name + "/");
        }
        allowed.crcs.insert(h.data_crc);
    }
    return allowed;
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed) {
    return fuzz_support::mutate_archive(data, size, max_size, seed, prefix);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2,
                                            size_t size2, uint8_t* out, size_t max_out, unsigned seed) {
    return fuzz_support::cross_archives(data1, size1, data2, size2, out, max_out, seed, prefix);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < prefix) return 0;
    static std::unique_ptr<zok::Workspace> work(new zok::Workspace());
    static std::unique_ptr<zok::Workspace> record_work(new zok::Workspace());
    static zok::CipherState cipher;
    static char password[sfx::password_capacity];
    static char own_path[sfx::own_path_capacity];

    const uint8_t switches = data[0];
    static const sfx::RunMode modes[] = {sfx::RunMode::extract, sfx::RunMode::test,
                                         sfx::RunMode::list, sfx::RunMode::extract};
    const std::vector<zok::MemoryBytes> parts = fuzz_support::cut_at_markers(data + prefix, size - prefix);
    const std::vector<fuzz_support::PassingHeader> headers = fuzz_support::passing_headers(parts);
    if (!fuzz_support::claims_at_most(headers, fuzz_support::output_bound)) return 0;

    static std::string started_in;
    if (started_in.empty()) platform::current_directory(&started_in);
    const std::string scratch = fuzz_support::target_folder("fuzz_sfx");
    const std::string volumes = fuzz_support::fresh_folder(scratch, "vol");
    const std::string here = fuzz_support::fresh_folder(scratch, "sfx");
    std::snprintf(own_path, sizeof own_path, "%s/SETUP.EXE", volumes.c_str());
    fuzz_support::write_later_volumes(parts, own_path);

    static sfx::SfxState s;
    s = sfx::SfxState{};
    s.mode = modes[switches & 3];
    s.output_is_terminal = (switches & 4) != 0;
    s.own_path = own_path;
    std::memset(&cipher, 0, sizeof cipher);
    s.cipher = &cipher;
    std::memset(password, 0, sizeof password);
    s.password = password;
    std::memset(&work->unpacker, 0, sizeof work->unpacker);
    s.work = work.get();
    std::memset(&record_work->unpacker, 0, sizeof record_work->unpacker);
    s.record_work = record_work.get();
    s.archive.source = zok::memory_source(&parts[0]);
    s.archive.volume_change = {sfx::change_volume, &s};

    require(platform::change_directory(here.c_str()) == platform::IoStatus::ok);
    sfx::Stop stop = sfx::run(s);
    sfx::print(sfx::stop_message(stop));
    // The program would end here; what it had open goes.
    zok::extract::abandon_output(&s.output);
    platform::file_close(&s.archive_file);
    require(platform::change_directory(started_in.c_str()) == platform::IoStatus::ok);

    // Nothing beside the folder of the run, nor beside the volumes.
    std::vector<std::string> top;
    fuzz_support::list_tree(scratch, &top);
    for (const std::string& name : top)
        require(name.compare(0, 4, "sfx/") == 0 || name.compare(0, 4, "vol/") == 0);
    std::vector<std::string> made;
    fuzz_support::list_tree(here, &made);
    if (s.mode != sfx::RunMode::extract) require(made.empty());
    if (!made.empty()) {
        const Allowed allowed = allowed_outputs(headers);
        for (const std::string& name : made) {
            require(allowed.names.count(name) == 1);
            if (name.back() == '/') continue;
            std::vector<uint8_t> bytes;
            if (!fuzz_support::read_whole_file(here + "/" + name, &bytes)) continue;
            require(allowed.crcs.count(~zok::crc32_update(0xFFFFFFFFu, bytes.data(), bytes.size())) == 1);
        }
    }
    fuzz_support::empty_folder(here);
    return 0;
}
