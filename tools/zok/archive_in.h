// archive_in.h - an archive (or a volume set) opened for reading by zok's
// commands cw, t, l and x.
//
// The reading itself is the shared reader of archive/ with zok's rules: the
// main header must pass its check, and an entry whose data runs past the
// end of its volume is reported as cut short. Later volumes are found by
// name (ARCHIVE.Z00, .Z01, ...) in the first volume's directory, ignoring
// letter case; each may be a plain archive or begin with a self-extractor
// stub. The authenticity block of every volume is checked when that volume
// is opened. Nothing here prints; failures come back as text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/authenticity_check.h"
#include "archive/cipher.h"
#include "archive/reader.h"
#include "platform/file.h"

namespace zok_cli {

// The authenticity of one volume, as checked when it was opened.
struct VolumeAuthenticity {
    std::string volume;  // its path
    zok::AuthenticityResult result;
};

// Reads ahead of the walk: the headers of small entries lie a few hundred
// bytes apart, and one read of 64 KiB serves many of them. A read of half
// the buffer or more goes to the file directly.
struct ReadAhead {
    platform::File* file = nullptr;
    uint64_t at = 0;    // where the buffer's bytes come from
    size_t have = 0;    // how many it holds
    uint8_t buffer[65536];
};

struct ArchiveIn {
    std::string given;  // the name as the user gave it
    std::string path;   // the volume open now
    platform::File file;
    std::unique_ptr<ReadAhead> ahead{new ReadAhead()};
    // Reads file through ahead, once open_archive_in has opened it.
    zok::ArchiveReader reader;
    // Reads file directly; the reads are positioned, so several threads may
    // read through it at once (and through the reader's too, while the
    // volume stays open).
    zok::ByteSource direct = {};
    std::unique_ptr<zok::Workspace> work{new zok::Workspace()};
    std::unique_ptr<zok::Workspace> record_work;  // made for a packed record
    zok::CipherState cipher = {};
    // Every volume opened, in order, with its authenticity when it has an
    // authenticity block.
    std::vector<VolumeAuthenticity> authenticity;
    int volumes = 0;
    uint64_t bytes_before = 0;  // the sizes of the volumes left behind, summed
    // Set by each volume change, so a caller can tell that the header it
    // got is the continuation of an entry it passed over.
    bool changed_volume = false;
    std::string missing_volume;  // the name that could not be opened
    // The authenticity block of each volume is checked as it is opened;
    // off for a walk that only reads the names.
    bool check_authenticity = true;
};

// Opens the archive named by given (exact name, else ignoring case, else
// with ".ZOK" when it has no extension). False with a message.
bool open_archive_in(const std::string& given, ArchiveIn* a, std::string* why);

void close_archive_in(ArchiveIn* a);

// The names of the archive's entries (selection.h's entry_name_of), from
// their headers alone, as far as the archive can be read: what a selection
// needs to know before the entries are read one by one.
std::vector<std::string> read_entry_names(const std::string& given);

// The message for a failure of the walk or of an entry's reading.
std::string read_status_text(const ArchiveIn& a, zok::ReadStatus status);

// Reads the archive comment of the first volume. none: the archive has
// none; ok: *text holds it; broken: a check failed (*text holds what came).
enum class CommentResult { none, ok, broken };
CommentResult read_comment(ArchiveIn& a, std::string* text);

// The authenticity texts (CP437) in this platform's form for the terminal
// or a file.
std::string shown_dos_text(const char* text);

} // namespace zok_cli
