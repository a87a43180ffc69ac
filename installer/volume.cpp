// volume.cpp - the installer's move to the next volume of a set.
//
// A set is read strictly in order. The change happens in the middle of an
// entry (inside read_packed) or when a volume ends while its last entry
// goes on (inside the walk); either way the first file header of the next
// volume is taken as the continuation and becomes the current header. The
// decompressor, the cipher and the running CRC are not touched, and the
// authenticity check of the new volume reads with state of its own and
// never changes volume itself.
//
// A missing volume is the script's to find: its ChangeVol procedure (or
// the "Next volume" box) runs, and may point ArcName elsewhere, until the
// file can be opened. A later volume may be a program with the archive
// inside, and is searched like the first.
#include <cstring>

#include "installer/archive.h"
#include "installer/events.h"
#include "installer/installation.h"
#include "installer/screen_ui.h"
#include "installer/variables.h"
#include "platform/file_source.h"
#include "platform/name_case.h"

namespace installer {

namespace {

// A failure of the change: its error has been raised; the reading stops.
constexpr zok::ReadStatus change_failed = zok::ReadStatus::volume_missing;

// Opens the volume named by the ArcName buffer, asking the script for it
// while it is missing. False when the program is ending.
bool open_volume(Installer& s) {
    // A volume on a slow or absent medium may keep the open waiting.
    flush_screen(s);
    for (;;) {
        platform::IoStatus status =
            platform::file_open_read_any_case(s.events.archive_name, &s.run.archive_file);
        if (status == platform::IoStatus::ok) return true;
        if (status != platform::IoStatus::not_found) {
            raise_error(s, InstallError::open_failed);
            return false;
        }
        bool asked_script = raise_change_volume(s, 0);
        if (service_signals(s)) return false;
        // A procedure that neither waits nor finds the volume would make
        // this loop spin: look again at the clock's pace, not faster.
        if (asked_script) platform::clock_sleep_ms(*s.clock, 55);
    }
}

} // namespace

zok::ReadStatus change_volume(void* context) {
    Installer& s = *static_cast<Installer*>(context);
    if (s.ending) return change_failed;
    zok::ArchiveReader& r = s.run.archive;
    if (platform::file_close_checked(&s.run.archive_file) != platform::IoStatus::ok) {
        raise_error(s, InstallError::close_failed);
        return change_failed;
    }
    if (!zok::next_volume_name(s.events.archive_name, sizeof s.events.archive_name)) {
        raise_error(s, InstallError::open_failed);
        return change_failed;
    }
    set_variable(s, "ArcName", s.events.archive_name);
    if (!open_volume(s)) return change_failed;
    // Later volumes are read from their files, wherever the first came from.
    r.source = platform::file_source(&s.run.archive_file);
    if (!find_archive(s)) {
        raise_error(s, InstallError::damaged_archive);
        return change_failed;
    }
    check_authenticity(s);
    if (s.ending) return change_failed;
    raise_change_volume(s, 1);
    if (s.ending) return change_failed;
    if (s.events.volume_changes < 0xFFFF) ++s.events.volume_changes;

    // The first file header of the new volume is the continuation. A
    // volume without one continues the entry with nothing (it then fails
    // its check), and never moves on to a further volume from here.
    r.entry.head.block_flags &= uint16_t(~zok::file_continues_in_next);
    switch (zok::next_entry(r)) {
    case zok::ReadStatus::ok: return zok::ReadStatus::ok;
    case zok::ReadStatus::end:
        r.entry = zok::FileHeader{};
        r.name[0] = '\0';
        r.data_start = r.next_block_position;
        return zok::ReadStatus::ok;
    case zok::ReadStatus::read_error: raise_error(s, InstallError::read_failed); return change_failed;
    default: raise_error(s, InstallError::damaged_archive); return change_failed;
    }
}

} // namespace installer
