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
#include <string>
#include <vector>

#include "archive/dos_name.h"
#include "archive/reader.h"
#include "fuzz/archive_mutator.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/input_volumes.h"
#include "fuzz/output_bound.h"
#include "fuzz/scratch.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "sfx/sfx.h"

namespace {

constexpr size_t prefix = 1;  // the switch byte

} // namespace

ZOK_FUZZ_ARCHIVE_HOOKS(prefix)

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

    fuzz_support::enter_folder(here);
    sfx::Stop stop = sfx::run(s);
    sfx::print(sfx::stop_message(stop));
    // The program would end here; what it had open goes.
    zok::extract::abandon_output(&s.output);
    platform::file_close(&s.archive_file);
    fuzz_support::leave_folder();

    // Nothing beside the folder of the run, nor beside the volumes.
    require(fuzz_support::names_outside(scratch, {"sfx/", "vol/"}).empty());
    std::vector<std::string> made;
    fuzz_support::list_tree(here, &made);
    if (s.mode != sfx::RunMode::extract) require(made.empty());
    if (!made.empty()) fuzz_support::require_only_allowed(here, fuzz_support::allowed_outputs(headers));
    fuzz_support::empty_folder(here);
    return 0;
}
