// update.h - an archive that exists, read so that it can be rewritten:
// `zok a` adding to it and replacing entries, `zok d` deleting entries.
//
// The new archive is written beside the old one and renamed over it
// (write/volumes.h), so a failed run leaves the old archive as it was. The
// entries that stay are copied as they are, header and packed data, without
// being unpacked: byte for byte and in their order; new and replaced
// entries follow behind them. The stub of a self-extracting archive or an
// installer stays, and so do the comment and the file's permissions.
//
// What cannot be copied that way is refused before anything is written,
// with a message that says why: a read-only archive (a mode without write
// permission), a solid archive (every entry continues the
// stream of the entries before it, so none can be taken out or put in
// without packing all of them again), an archive with enciphered entries
// (rewriting them would need their password, and a second password in one
// archive is a trap for whoever extracts it), and a volume set. The
// authenticity information vouches for the bytes as they were, so it
// cannot stay: it is dropped, with a note, unless -av makes new.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tools/zok/archive_in.h"
#include "tools/zok/progress.h"
#include "write/add_entries.h"
#include "write/collect.h"
#include "write/volumes.h"
#include "write/writer.h"

namespace zok_cli {

struct OldEntry {
    std::string dos_name;  // as archived: code page 437, '\' separators
    std::string name;      // in this platform's form, for selections
    uint32_t file_time = 0;
    uint32_t unpacked_size = 0;
    bool directory = false;
    uint32_t start = 0;    // the block's first byte in the file
    uint32_t end = 0;      // behind its data
};

// One entry of the rewritten archive in front of the new ones: an old
// entry copied, or a directory given again, whose new header takes the old
// one's place (it has no data to pack, and keeping the place keeps it in
// front of what it holds, where readers want it).
struct KeptEntry {
    const OldEntry* copied = nullptr;
    const zok::write::InputEntry* directory = nullptr;
};

struct OldArchive {
    ArchiveIn in;
    std::string stub;             // the bytes in front of the archive
    zok::write::ArchiveOptions options;  // its main header's flags and its comment as kept
    std::vector<OldEntry> entries;
    bool had_authenticity = false;
    platform::FileInfo info;      // of its file: permissions and identity
};

// What an update writes: the old entries that stay, in their order, and
// the inputs packed behind them.
struct UpdatePlan {
    std::vector<KeptEntry> kept;
    std::vector<zok::write::InputEntry> added;
    bool changes = false;  // an input replaces or joins
};

// An input replaces the entries of its name: those that have it exactly,
// or where none has, the one that has it in another letter case (unless
// another input gives that name exactly, or several such entries differ in
// case among themselves: then it replaces none). With only_newer (-u) it
// replaces them only when it is newer than each of them; an input that
// replaces nothing joins the archive. A directory given again takes the place of its old entry, every other
// input goes behind the entries kept. The archive itself is never one of
// its inputs. The plan's directories point into inputs.
UpdatePlan plan_update(const OldArchive& old, const std::vector<zok::write::InputEntry>& inputs,
                       bool only_newer);

// Opens the archive at path and reads its headers. False with a message
// when it cannot be read whole or is of a kind that is not rewritten.
bool read_old_archive(const std::string& path, OldArchive* old, std::string* why);

// Copies an entry of the old archive into the open output, as it is.
bool copy_old_entry(OldArchive& old, const OldEntry& entry, zok::write::OutputSet* out,
                    Progress* progress, std::string* message);

// The output of the rewritten archive: the old one's path, stub, main
// header flags, comment and permissions.
zok::write::OutputSetup rewrite_setup(const OldArchive& old);

// Writes the rewritten archive: the entries kept, then the inputs
// packed with settings; closes the old archive, then renames the new one
// over it. False with a message (nothing changed then; the old archive is
// closed all the same).
// The bytes copied are reported to progress; *archive_size is the size of
// the new archive.
bool rewrite_archive(OldArchive& old, const std::vector<KeptEntry>& kept,
                     const zok::write::OutputSetup& setup, const zok::write::AddSettings& settings,
                     const std::vector<zok::write::InputEntry>& inputs, Progress* progress,
                     uint64_t* archive_size, std::string* message);

// zok d ARCHIVE NAME|MASK...: returns the exit code.
int run_delete(int argc, char** argv);

} // namespace zok_cli
