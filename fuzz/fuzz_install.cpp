// fuzz_install.cpp - libFuzzer target: arbitrary bytes as the installer's
// own file, read the way the installer reads it, on the headless screen.
//
// Input: one byte of switches (bit 0 a monochrome display, bit 1 the
// script's Password preset to the seeds' "secret"), then the file. The
// installer's part runs for real: find_archive (the search of a program
// for its archive), the authenticity check with the AV variables,
// load_script (the comment found by its own walk, stored or packed, and run
// as the script under a budget of lines), and then, for every entry of the
// walk, the selection by the script's masks and the entry's data through
// the installer's data path with its keyboard polling and progress box, in
// check-only mode (no output open) so that nothing is written. There are no keys (every wait
// for one ends the run, exit code 9) and no further volumes. Afterwards the
// state must be in its bounds: the screen's cursor and window, the
// progress written no further than the data allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "archive/byte_source.h"
#include "archive/crc32.h"
#include "archive/dos_name.h"
#include "archive/entry_reader.h"
#include "fuzz/headless_installer.h"
#include "installer/archive.h"
#include "installer/masks.h"
#include "installer/progress.h"
#include "installer/variables.h"

namespace {

// Unpacked bytes per entry at most: the fuzzer is after the reading.
constexpr int32_t produce_budget = 1 << 20;

using fuzz_support::check;

// Stops an entry's reading once the budget is spent.
struct Budget {
    installer::Installer* s;
    zok::EntryReading installer_reading;
    uint32_t produced;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t switches = data[0];
    const zok::MemoryBytes file = {data + 1, size - 1};
    installer::Installer& s = fuzz_support::start_installer((switches & 1) != 0, false, nullptr, 0);
    if (switches & 2) installer::set_variable(s, "Password", "secret");

    zok::ArchiveReader& r = s.run.archive;
    r.options = installer::installer_walk_options();
    r.source = zok::memory_source(&file);
    if (installer::find_archive(s)) {
        installer::check_authenticity(s);
        if (!s.ending) installer::load_script(s);
        r.entry = zok::FileHeader{};
        r.next_block_position = r.first_block;
        while (!s.ending && zok::next_entry(r) == zok::ReadStatus::ok) {
            bool pick = installer::selected_by_masks(s.settings, r.name);
            // What the installer would refuse to create must convert to a
            // path all the same, or be refused.
            char converted[zok::file_name_kept * 3 + 1];
            if (pick && !zok::dos_name_is_unsafe(r.name))
                check(zok::dos_name_to_path(r.name, converted, sizeof converted));
            // Checked only: no output is open, so nothing is written.
            s.run.solid_skip = !pick;
            s.run.written = 0;
            installer::get_variable(s, "Password", s.run.password);
            if (s.settings.bar_enabled) installer::draw_progress_box(s);
            Budget budget = {&s, installer::installation_reading(s), 0};
            zok::EntryReading how = budget.installer_reading;
            how.context = &budget;
            how.sink = [](void* c, const uint8_t* d, size_t n) {
                Budget& b = *static_cast<Budget*>(c);
                b.produced += uint32_t(n);
                return b.installer_reading.sink(b.installer_reading.context, d, n) &&
                       b.produced < uint32_t(produce_budget);
            };
            how.after_read = [](void* c) {
                Budget& b = *static_cast<Budget*>(c);
                return b.installer_reading.after_read(b.installer_reading.context);
            };
            zok::read_entry(r, *s.run.work, how, &s.run.stream);
            check(s.run.written == budget.produced);
        }
    }

    fuzz_support::check_screen(*s.screen);
    installer::free_work_memory(s);
    return 0;
}
