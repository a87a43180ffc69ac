// installation.cpp - the installer's main flow after start-up and its loop
// over the entries.
//
// The script runs to its end first; then every file header of the archive
// is visited in order, over all volumes, and each entry the settings
// select is created in the destination under the overwrite rule, unpacked
// through the installer's data path (archive.h) with its progress box, and
// checked. The settings are read where they are used, so an event
// procedure that changes them during the installation (FileDone, OnKey,
// ChangeVol) changes what happens from the next entry on.
//
// Archived names are untrusted. A name that is absolute, carries a drive
// letter or has a ".." component could reach outside the destination: the
// installation ends with error 4 before anything is created for it. The
// name and DestDir become paths separately, so nothing in a name (a
// leading "~\" say) is read as part of the destination.
//
// Nothing is rolled back: entries already installed stay, an entry that
// fails its check stays as it was unpacked (error 2), and shut_down deletes
// the entry being written when the program ends in the middle of it.
#include "installer/installation.h"

#include <cstdio>
#include <cstring>

#include "archive/dos_name.h"
#include "archive/entry_reader.h"
#include "extract/entry_output.h"
#include "installer/archive.h"
#include "installer/destination.h"
#include "installer/events.h"
#include "installer/masks.h"
#include "installer/progress.h"
#include "installer/variables.h"
#include "platform/file.h"
#include "platform/file_source.h"

namespace installer {

namespace {

constexpr uint8_t attribute_archive = 0x20;

// The destination of the entry as a path of this platform: DestDir's path
// followed by the name's; *relative is where the name's part begins. False
// when it does not fit.
bool destination_path(const Installer& s, const char* name, char* out, size_t capacity,
                      size_t* relative) {
    if (!destination_to_path(s.settings.destination_prefix, out, capacity)) return false;
    if (!s.destinations_anywhere && out[0] != '\0' && zok::dos_name_is_unsafe(out)) return false;
    *relative = strlen(out);
    return zok::dos_name_to_path(name, out + *relative, capacity - *relative);
}

// Opens DestDir, the first length bytes of path, as the user named it,
// making it when it is missing.
platform::IoStatus open_destination(Installer& s, const char* path, size_t length) {
    char folder[path_capacity];
    memcpy(folder, path, length);
    folder[length] = '\0';
    zok::extract::Destination& d = s.run.destination;
    platform::IoStatus status = zok::extract::open_destination(&d, folder);
    if (status == platform::IoStatus::not_found && length > 0 && !s.ending) {
        platform::make_parent_directories(folder);
        if (!s.ending) status = zok::extract::open_destination(&d, folder);
    }
    return status;
}

// FRESH and UPDATE: whether the existing file at path is older than the
// entry (date as a signed 16-bit number first, then time unsigned).
// Without a file, FRESH installs nothing and UPDATE installs.
bool newer_than_existing(const Installer& s, const char* path, uint32_t file_time) {
    platform::FileInfo info;
    if (platform::file_info(path, &info) != platform::IoStatus::ok) return s.settings.update;
    int16_t entry_date = int16_t(uint16_t(file_time >> 16));
    int16_t file_date = int16_t(info.dos_date);
    if (file_date != entry_date) return file_date < entry_date;
    return info.dos_time < uint16_t(file_time);
}

// A directory entry: made (with its parents when they are missing); one
// that is there already is no error. FileDone either way.
void install_directory(Installer& s, const char* relative_path) {
    bool made = false;
    platform::IoStatus status = zok::extract::make_entry_directory(
        s.run.destination, relative_path, s.run.archive.entry, &s.run.made_directories, &made);
    if (s.ending) return;
    // A name that is taken is no error: the installer never asks what by.
    if (status != platform::IoStatus::ok && status != platform::IoStatus::exists) {
        raise_error(s, InstallError::create_failed);
        return;
    }
    raise_file_done(s, s.run.file_ordinal);
}

void install_entry(Installer& s) {
    zok::ArchiveReader& r = s.run.archive;
    const zok::FileHeader& h = r.entry;
    if (zok::entry_is_label(h)) return;
    const bool is_directory = zok::entry_is_directory(h);
    const bool feeds_solid = zok::entry_feeds_solid_stream(r);
    s.run.solid_skip = false;

    if (!selected_by_masks(s.settings, r.name)) {
        // A solid stream goes through every entry; a directory has none.
        if (!feeds_solid) return;
        s.run.solid_skip = true;
    }

    get_variable(s, "Password", s.run.password);
    char dos_destination[value_capacity + zok::file_name_kept + 1];
    snprintf(dos_destination, sizeof dos_destination, "%s%s", s.settings.destination_prefix, r.name);
    set_variable(s, "FileName", r.name);
    set_variable(s, "DestFileName", dos_destination);
    if (s.ending) return;

    char path[path_capacity];
    size_t relative = 0;
    bool extract = !s.run.solid_skip;
    if (extract) {
        if (s.settings.destination_too_long || zok::dos_name_is_unsafe(r.name) ||
            !destination_path(s, r.name, path, sizeof path, &relative)) {
            raise_error(s, InstallError::create_failed);
            return;
        }
        zok::extract::close_destination(&s.run.destination);
        if (open_destination(s, path, relative) != platform::IoStatus::ok) {
            if (!s.ending) raise_error(s, InstallError::create_failed);
            return;
        }
        // The overwrite rules are for files.
        if (is_directory) {
            install_directory(s, path + relative);
            return;
        }
        if (s.settings.freshen || s.settings.update) extract = newer_than_existing(s, path, h.file_time);
    }
    if (extract) {
        switch (create_output(s, path + relative, uint8_t(h.attributes), s.settings.keep_existing)) {
        case CreateResult::created: break;
        case CreateResult::cannot_create: raise_error(s, InstallError::create_failed); return;
        case CreateResult::kept: extract = false; break;
        }
    }
    if (s.ending) return;
    if (!extract) {
        if (!feeds_solid) return;
        s.run.solid_skip = true;
    }

    s.run.written = 0;
    if (s.settings.bar_enabled) draw_progress_box(s);
    zok::EntryOutcome outcome =
        zok::read_entry(r, *s.run.work, installation_reading(s), &s.run.stream);
    if (s.ending) return;
    // A volume change that failed has raised its own error.
    if (outcome.status != zok::ReadStatus::ok) {
        exit_program(s, exit_packed_read_failed);
        return;
    }

    // The written file gets its date (and, from this platform, its mode) and
    // is kept whatever its check says; a failed close raises error 6.
    if (zok::extract::output_is_open(s.run.output) &&
        zok::extract::close_output(&s.run.output, r.entry) != platform::IoStatus::ok) {
        raise_error(s, InstallError::close_failed);
        return;
    }

    // After a volume change the header in effect is the one of the volume
    // where the entry ended.
    if (outcome.crc_ok) {
        if (!s.run.solid_skip) raise_file_done(s, s.run.file_ordinal);
    } else {
        raise_error(s, InstallError::damaged_archive);
    }
}

} // namespace

CreateResult create_output(Installer& s, const char* relative_path, uint8_t attributes,
                           bool keep_existing) {
    using zok::extract::Existing;
    zok::extract::EntryOutput* out = &s.run.output;
    const zok::extract::Destination& d = s.run.destination;
    const zok::FileHeader& h = s.run.archive.entry;
    platform::IoStatus status =
        zok::extract::open_output(out, d, relative_path, attributes, h, Existing::fail, false);
    if (status == platform::IoStatus::ok) return CreateResult::created;
    // Aborted in the "Hardware error" window, or a link on the way: nothing
    // more is tried.
    if (s.ending || status == platform::IoStatus::link_in_path) return CreateResult::cannot_create;
    if (status == platform::IoStatus::exists) {
        if (keep_existing) return CreateResult::kept;
        return zok::extract::open_output(out, d, relative_path, attributes, h, Existing::replace,
                                         false) == platform::IoStatus::ok
                   ? CreateResult::created
                   : CreateResult::cannot_create;
    }
    // The folders on the way are made when they were missing.
    const bool make = status == platform::IoStatus::not_found;
    if (!s.ending && zok::extract::open_output(out, d, relative_path, attributes, h, Existing::fail,
                                               make) == platform::IoStatus::ok)
        return CreateResult::created;
    if (!s.ending && zok::extract::open_output(out, d, relative_path, attribute_archive, h,
                                               Existing::fail, make) == platform::IoStatus::ok)
        return CreateResult::created;
    return CreateResult::cannot_create;
}

OwnArchive open_own_archive(Installer& s, const char* own_path) {
    zok::ArchiveReader& r = s.run.archive;
    r.options = installer_walk_options();
    r.volume_change = {change_volume, &s};
    r.source = platform::file_source(&s.run.archive_file);
    if (platform::file_open_read(own_path, &s.run.archive_file) != platform::IoStatus::ok) {
        raise_error(s, InstallError::open_failed);
        return OwnArchive::failed;
    }
    switch (look_for_archive(s)) {
    case ArchiveFound::archive: return OwnArchive::found;
    case ArchiveFound::no_marker: return OwnArchive::none;
    case ArchiveFound::none: break;
    }
    raise_error(s, InstallError::damaged_archive);
    return OwnArchive::failed;
}

void run_installation(Installer& s, const char* own_path) {
    switch (open_own_archive(s, own_path)) {
    case OwnArchive::found: install_archive(s); return;
    case OwnArchive::none: raise_error(s, InstallError::damaged_archive); return;
    case OwnArchive::failed: return;
    }
}

void install_archive(Installer& s) {
    zok::ArchiveReader& r = s.run.archive;
    check_authenticity(s);
    if (s.ending) return;
    load_script(s);
    if (s.ending) return;

    // The walk starts behind the main header; no entry goes on from before.
    r.entry = zok::FileHeader{};
    r.next_block_position = r.first_block;
    while (!service_signals(s)) {
        zok::ReadStatus status = zok::next_entry(r);
        if (s.ending) return;
        if (status == zok::ReadStatus::end) break;
        if (status != zok::ReadStatus::ok) {
            raise_error(s, status == zok::ReadStatus::read_error ? InstallError::read_failed
                                                                   : InstallError::damaged_archive);
            return;
        }
        ++s.run.file_ordinal;
        install_entry(s);
    }
    if (s.ending) return;
    // The directories made get their dates and modes now that nothing more
    // is written into them.
    zok::extract::finish_made_directories(&s.run.made_directories);
    zok::extract::close_destination(&s.run.destination);
    if (platform::file_close_checked(&s.run.archive_file) != platform::IoStatus::ok) {
        raise_error(s, InstallError::close_failed);
        return;
    }
    raise_archive_done(s);
}

} // namespace installer
