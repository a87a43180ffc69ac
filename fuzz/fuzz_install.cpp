// fuzz_install.cpp - libFuzzer target: the installer's whole run over
// arbitrary bytes as its own file, on the headless screen, installing into
// a scratch folder.
//
// Input: one byte of switches (bit 0 a monochrome display, bit 1 a mouse,
// bit 2 the script's Password preset to the seeds' "secret"), then the
// file. The installer's own code runs from the archive on
// (installer::install_archive): the search of a program for its archive,
// the authenticity check with the AV variables, the comment found by its
// own walk and run as the script, then every entry selected by the
// script's masks and rules created, unpacked and checked in the current
// folder (or below DestDir), with the events FileDone, Error, ChangeVol and
// ArcDone. The first volume is read from memory; every further marker in
// the input begins the next volume, written as SETUP.Z00, ... beside
// ArcName SETUP.EXE. The archive mutator (archive_mutator.h) keeps the
// comment's checks right, so mutated scripts run. There are no keys (every
// wait for one ends the run, exit code 9), time is simulated, a budget of
// lines ends endless loops, programs are never started, and a DestDir
// outside the current folder is refused (error 4). Inputs whose headers
// claim more than output_bound bytes are passed over (output_bound.h).
//
// Beyond crashes, hangs and leaks it checks: the screen's cursor and window
// lie on the screen, the call stack within its size, the progress bar's
// width in its range; nothing appears outside the installation's folder; every name
// created ends in the path of one of the archive's entries; and an
// installation that ran to its end (no error raised, no EXIT) leaves only
// files with the CRC of one of the archive's headers, since every entry
// that fails its check ends the run with error 2.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/dos_name.h"
#include "fuzz/archive_mutator.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/headless_installer.h"
#include "fuzz/input_volumes.h"
#include "fuzz/output_bound.h"
#include "fuzz/scratch.h"
#include "installer/archive.h"
#include "installer/events.h"
#include "installer/critical_error.h"
#include "installer/installation.h"
#include "installer/program.h"
#include "installer/variables.h"
#include "platform/dir.h"

namespace {

constexpr size_t prefix = 1;  // the switch byte

// name (relative to the installation's folder, folders ending in '/') is
// a folder (of DestDir or of an entry) or ends in the path of one of the
// archive's headers.
bool made_for_an_entry(const std::string& name, const std::vector<fuzz_support::PassingHeader>& headers) {
    if (name.back() == '/') return true;
    for (const fuzz_support::PassingHeader& h : headers) {
        const std::string& path = h.path;
        if (path.empty()) continue;
        // DestDir and the name are joined as texts: "SUB:" and "in\A" make
        // the folder "SUB:in".
        if (name.size() >= path.size() && name.compare(name.size() - path.size(), path.size(), path) == 0)
            return true;
    }
    return false;
}

} // namespace

ZOK_FUZZ_ARCHIVE_HOOKS(prefix)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < prefix) return 0;
    const uint8_t switches = data[0];
    const std::vector<zok::MemoryBytes> parts = fuzz_support::cut_at_markers(data + prefix, size - prefix);
    const std::vector<fuzz_support::PassingHeader> headers = fuzz_support::passing_headers(parts);
    if (!fuzz_support::claims_at_most(headers, fuzz_support::output_bound)) return 0;

    const std::string scratch = fuzz_support::target_folder("fuzz_install");
    const std::string volumes = fuzz_support::fresh_folder(scratch, "vol");
    const std::string here = fuzz_support::fresh_folder(scratch, "inst");
    const std::string own_path = volumes + "/SETUP.EXE";
    fuzz_support::write_later_volumes(parts, own_path);

    installer::Installer& s =
        fuzz_support::start_installer((switches & 1) != 0, (switches & 2) != 0, nullptr, 0);
    s.destinations_anywhere = false;
    installer::install_critical_error_handler(s);
    installer::set_variable(s, "ArcName", own_path.c_str());
    std::snprintf(s.events.archive_name, sizeof s.events.archive_name, "%s", own_path.c_str());
    s.settings.default_include_pending = true;
    if (switches & 4) installer::set_variable(s, "Password", "secret");

    zok::ArchiveReader& r = s.run.archive;
    r.options = installer::installer_walk_options();
    r.volume_change = {installer::change_volume, &s};
    r.source = zok::memory_source(&parts[0]);

    fuzz_support::enter_folder(here);
    if (!s.ending) {
        if (installer::find_archive(s)) installer::install_archive(s);
        else if (!s.ending) installer::raise_error(s, installer::InstallError::damaged_archive);
    }
    const bool completed = !s.ending;
    installer::shut_down(s, s.ending ? installer::shut_down_free_memory | installer::shut_down_close_files
                                     : installer::shut_down_free_memory);
    fuzz_support::leave_folder();

    fuzz_support::check_screen(*s.screen);
    require(s.calls.depth >= 0 && s.calls.depth <= installer::call_stack_capacity);
    require(s.settings.bar_width == 0 || (s.settings.bar_width >= 16 && s.settings.bar_width <= 76));

    require(fuzz_support::names_outside(scratch, {"inst/", "vol/"}).empty());
    std::vector<std::string> made;
    fuzz_support::list_tree(here, &made);
    const fuzz_support::AllowedOutputs allowed = fuzz_support::allowed_outputs(headers);
    for (const std::string& name : made) {
        require(made_for_an_entry(name, headers));
        uint32_t crc = 0;
        if (!completed || name.back() == '/' || !fuzz_support::file_crc(here + "/" + name, &crc)) continue;
        require(allowed.crcs.count(crc) == 1);
    }
    fuzz_support::empty_folder(here);
    return 0;
}
