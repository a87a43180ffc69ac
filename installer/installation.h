// installation.h - the installation driver: the archive opened, its
// authenticity checked, its script run, then every file header visited and
// the entries the settings select installed into the destination.
#pragma once

#include <cstdint>

#include "archive/reader.h"
#include "installer/state.h"

namespace installer {

// The whole run after start-up: opens the file at own_path (error 7 when
// it cannot), finds the archive (error 2 when it is not there), checks the
// authenticity record, runs the script and installs. Every failure ends
// the program through raise_error or exit_program; it returns when the
// installation is done (after ArcDone) or the program is ending.
void run_installation(Installer& s, const char* own_path);

// The same from the archive on, read through s.run.archive.source with the
// installer's walk options and volume change, which the caller has set (the
// fuzzer reads the first volume from memory; later volumes are files, as
// change_volume opens them).
void install_archive(Installer& s);

// What create_output did.
enum class CreateResult : uint8_t { created, cannot_create, kept };

// Creates the output file at path (a path of this platform) with the DOS
// attribute byte: as a new file; when one exists, kept with keep_existing,
// otherwise replaced by a new one (a link at the name is replaced, never
// written through); when its directory is missing, after making it, and at
// last without the read-only bit. A file with a Unix mode of its own is
// made owner-only until it gets it.
CreateResult create_output(Installer& s, const char* path, uint8_t attributes, bool keep_existing);

// The volume change of a set (a zok::VolumeChange callback; context is the
// Installer): closes the volume, opens the next one named by ArcName (with
// the ChangeVol event, phase 0, while it is missing), finds its archive
// (it may be a program with an archive inside), checks its authenticity,
// raises ChangeVol phase 1 and reads its first file header, the
// continuation. Every failure raises its error and answers a failed read.
zok::ReadStatus change_volume(void* context);

} // namespace installer
