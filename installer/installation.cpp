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

#include "archive/crc32.h"
#include "archive/dos_name.h"
#include "archive/entry_output.h"
#include "installer/archive.h"
#include "installer/destination.h"
#include "installer/events.h"
#include "installer/masks.h"
#include "installer/progress.h"
#include "installer/variables.h"
#include "platform/file.h"

namespace installer {

namespace {

constexpr size_t stored_piece = 32512;
constexpr uint8_t attribute_archive = 0x20;

// The destination of the entry as a path of this platform: DestDir's path
// followed by the name's. False when it does not fit.
bool destination_path(const Installer& s, const char* name, char* out, size_t capacity) {
    if (!destination_to_path(s.settings.destination_prefix, out, capacity)) return false;
    size_t used = strlen(out);
    return zok::dos_name_to_path(name, out + used, capacity - used);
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
void install_directory(Installer& s, const char* path) {
    const zok::FileHeader& h = s.run.archive.entry;
    platform::IoStatus status = platform::make_directory(path);
    if (s.ending) return;
    if (status == platform::IoStatus::not_found) {
        platform::make_parent_directories(path);
        status = platform::make_directory(path);
        if (status != platform::IoStatus::ok && status != platform::IoStatus::exists) {
            raise_error(s, InstallError::create_failed);
            return;
        }
    }
    if (status == platform::IoStatus::ok) zok::note_made_directory(&s.run.made_directories, path, h);
    raise_file_done(s, s.run.file_ordinal);
}

// Gives the written file its date (and, from this platform, its mode) and
// closes it; a failed close raises error 6.
void finish_output(Installer& s) {
    zok::finish_output(s.run.output, s.run.archive.entry);
    if (platform::file_close_checked(&s.run.output) != platform::IoStatus::ok)
        raise_error(s, InstallError::close_failed);
}

void install_entry(Installer& s) {
    zok::ArchiveReader& r = s.run.archive;
    const zok::FileHeader& h = r.entry;
    if (h.attributes & platform::dos_attr_volume_label) return;
    const bool is_solid = (r.main.head.block_flags & zok::main_is_solid) != 0;
    const bool is_directory = (h.attributes & platform::dos_attr_directory) != 0;
    s.run.output_mode = OutputMode::write;
    s.run.solid_skip = false;

    if (!selected_by_masks(s.settings, r.name)) {
        // A solid stream goes through every entry; a directory has none.
        if (!is_solid || is_directory) return;
        s.run.solid_skip = true;
    }

    get_variable(s, "Password", s.run.password);
    char dos_destination[value_capacity + zok::file_name_kept + 1];
    snprintf(dos_destination, sizeof dos_destination, "%s%s", s.settings.destination_prefix, r.name);
    set_variable(s, "FileName", r.name);
    set_variable(s, "DestFileName", dos_destination);
    if (s.ending) return;

    char path[path_capacity];
    bool extract = !s.run.solid_skip;
    if (extract) {
        if (s.settings.destination_too_long || zok::dos_name_is_unsafe(r.name) ||
            !destination_path(s, r.name, path, sizeof path)) {
            raise_error(s, InstallError::create_failed);
            return;
        }
        // The overwrite rules are for files.
        if (is_directory) {
            install_directory(s, path);
            return;
        }
        if (s.settings.freshen || s.settings.update) extract = newer_than_existing(s, path, h.file_time);
    }
    if (extract) {
        switch (create_output(s, path, uint8_t(h.attributes), s.settings.keep_existing)) {
        case CreateResult::created: break;
        case CreateResult::cannot_create: raise_error(s, InstallError::create_failed); return;
        case CreateResult::kept: extract = false; break;
        }
    }
    if (s.ending) return;
    if (!extract) {
        if (!is_solid) return;
        s.run.solid_skip = true;
        s.run.output_mode = OutputMode::check_only;
    }

    if (s.run.output_mode == OutputMode::write)
        snprintf(s.run.current_output_path, sizeof s.run.current_output_path, "%s", path);
    s.run.written = 0;
    // An enciphered entry without a password is read as it is and fails
    // its check.
    if (s.run.password[0] != '\0' && (h.head.block_flags & zok::file_is_encrypted)) {
        s.run.cipher.decryption_on = h.version_needed;
        zok::set_password_key(&s.run.cipher, s.run.password, strlen(s.run.password));
    } else {
        s.run.cipher.decryption_on = 0;
    }
    s.run.stream = zok::entry_stream(r, &s.run.cipher);
    if (s.settings.bar_enabled) draw_progress_box(s);
    zok::UnpackIo io = installation_io(s);
    zok::Workspace& w = *s.run.work;
    // A stored entry is written up to its size: an enciphered one is padded
    // to whole cipher blocks, and the padding is no part of the file.
    if (h.method == zok::method_stored)
        zok::copy_stored(io, w.window, stored_piece, &s.run.stream.unpacked_left);
    else
        zok::unpack_file(&w.unpacker, w.window, w.input, (h.head.block_flags & zok::file_solid_with_previous) != 0,
                         s.run.stream.unpacked_left, io);
    if (s.ending) return;

    if (s.run.output_mode == OutputMode::check_only) s.run.output_mode = OutputMode::write;
    else finish_output(s);
    s.run.current_output_path[0] = '\0';
    if (s.ending) return;

    // After a volume change the header in effect is the one of the volume
    // where the entry ended.
    if (~s.run.stream.crc == r.entry.data_crc) {
        if (!s.run.solid_skip) raise_file_done(s, s.run.file_ordinal);
    } else {
        raise_error(s, InstallError::damaged_archive);
    }
}

} // namespace

CreateResult create_output(Installer& s, const char* path, uint8_t attributes, bool keep_existing) {
    platform::File& out = s.run.output;
    // A file with a mode of its own stays private until it gets it.
    const bool own_mode = zok::output_gets_own_mode(s.run.archive.entry);
    platform::IoStatus status = platform::file_create_new(path, attributes, &out, own_mode);
    if (status == platform::IoStatus::ok) return CreateResult::created;
    // Aborted in the "Hardware error" window: nothing more is tried.
    if (s.ending) return CreateResult::cannot_create;
    if (status == platform::IoStatus::exists) {
        if (keep_existing) return CreateResult::kept;
        return platform::file_create_anew(path, attributes, &out, own_mode) == platform::IoStatus::ok
                   ? CreateResult::created
                   : CreateResult::cannot_create;
    }
    if (status == platform::IoStatus::not_found) platform::make_parent_directories(path);
    if (!s.ending && platform::file_create_new(path, attributes, &out, own_mode) == platform::IoStatus::ok)
        return CreateResult::created;
    if (!s.ending &&
        platform::file_create_new(path, attribute_archive, &out, own_mode) == platform::IoStatus::ok)
        return CreateResult::created;
    return CreateResult::cannot_create;
}

void run_installation(Installer& s, const char* own_path) {
    zok::ArchiveReader& r = s.run.archive;
    r.options = installer_walk_options();
    r.volume_change = {change_volume, &s};
    if (platform::file_open_read(own_path, &r.file) != platform::IoStatus::ok) {
        raise_error(s, InstallError::open_failed);
        return;
    }
    if (!find_archive(s)) {
        raise_error(s, InstallError::damaged_archive);
        return;
    }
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
    zok::finish_made_directories(&s.run.made_directories);
    if (platform::file_close_checked(&r.file) != platform::IoStatus::ok) {
        raise_error(s, InstallError::close_failed);
        return;
    }
    raise_archive_done(s);
}

} // namespace installer
