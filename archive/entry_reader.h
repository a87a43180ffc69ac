// entry_reader.h - the reading above the walk: the archive comment under a
// program's rules, and the data of the current entry.
//
// Every program that reads archives reads the comment and the entries'
// data through here; what differs between them is named in CommentRules
// and in what they hand to read_entry (the password, where the bytes go).
// Nothing here prints, asks or touches a file: the outcomes come back as
// values, and each program says what they mean to its user.
//
// The input is untrusted: sizes come from headers that passed their checks
// and are read within those sizes only; a comment never takes more than the
// window, an entry never more than its unpacked_size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/cipher.h"
#include "archive/format.h"
#include "archive/reader.h"

namespace zok {

// ---- the archive comment ------------------------------------------------------

// Where a program looks for the comment block.
enum class CommentPlace : uint8_t {
    // Right behind the main header's fixed bytes.
    behind_main_header,
    // From there, the first block of the comment type, stepping over other
    // blocks by their header_size; the stepping stops at a header_size
    // below 7 or at the end of the volume, and the block found there is
    // taken as it is.
    first_comment_block,
};

// How the comment's length is taken from its header.
enum class CommentLength : uint8_t {
    // A stored text is text_size bytes; packed data is what header_size
    // leaves behind the comment header (none when it leaves nothing).
    text_size,
    // Stored text and packed data alike are what header_size leaves
    // behind the comment header.
    header_size,
    // The data is what header_size leaves behind the comment header, a
    // header_size below the comment header's is broken, and the text must
    // come out exactly text_size bytes long.
    header_size_exact,
};

// Which comments a program takes.
enum class CommentVersions : uint8_t {
    any,
    // version_needed 20, whatever the method.
    current_only,
    // A stored comment always; a packed one with version_needed 15 to 20
    // and a method up to "5".
    packed_from_15,
};

struct CommentRules {
    CommentPlace place = CommentPlace::behind_main_header;
    CommentLength length = CommentLength::text_size;
    CommentVersions versions = CommentVersions::any;
};

enum class CommentOutcome : uint8_t {
    none,           // the main header announces no comment
    ok,             // the text is at the start of the window
    broken_header,  // the block is not there whole, or fails its check
    other_version,  // the rules' versions leave it out
    text_failed,    // the text fails its check (or has another length)
    read_failed,    // a read failed: read_status says how, text_read whether
                    // it was a read of the text (else of the block)
};

struct CommentResult {
    CommentOutcome outcome = CommentOutcome::none;
    ReadStatus read_status = ReadStatus::ok;
    bool text_read = false;
    CommentHeader head;   // as read, once the block was found
    uint32_t length = 0;  // bytes of text at item_start(w)
};

// Reads the comment of the open volume into item_start(w)
// (unpacking a packed one as a new stream, never deciphered). Takes
// untrusted input.
CommentResult read_comment(ArchiveReader& r, const CommentRules& rules, Workspace& w);

// ---- an entry's data ----------------------------------------------------------

// The first questions every program asks of an entry.
inline bool entry_is_label(const FileHeader& h) { return (h.attributes & dos_attr_volume_label) != 0; }
inline bool entry_is_directory(const FileHeader& h) { return (h.attributes & dos_attr_directory) != 0; }
inline bool entry_is_enciphered(const FileHeader& h) {
    return (h.head.block_flags & file_is_encrypted) != 0;
}
// An entry of a solid archive: the entries behind it continue its stream,
// so its data is read even when nobody wants it (a directory has none).
inline bool entry_feeds_solid_stream(const ArchiveReader& r) {
    return (r.main.head.block_flags & main_is_solid) != 0 && !entry_is_directory(r.entry);
}
// The version and window that this decompressor unpacks.
inline bool entry_method_known(const FileHeader& h) {
    return h.version_needed == format_version && !window_code_refused(h.head.block_flags);
}

// How one entry's data is read.
struct EntryReading {
    CipherState* cipher = nullptr;
    // The password of an enciphered entry; null: its data is read as it is
    // (and will fail its check).
    const char* password = nullptr;
    size_t password_length = 0;
    // Where the produced bytes go (EntryStream's sink and after_read, with
    // context); null: they are only counted and checksummed.
    bool (*sink)(void* context, const uint8_t* data, size_t count) = nullptr;
    bool (*after_read)(void* context) = nullptr;
    void* context = nullptr;
};

struct EntryOutcome {
    ReadStatus status = ReadStatus::ok;  // ok, or the failure that stopped the reading
    bool stopped = false;                // the sink or after_read stopped it
    // The bytes produced match data_crc of the current header (after a
    // volume change, the header of the volume where the entry ended).
    bool crc_ok = false;
};

// Reads the current entry's data through *s (which the callbacks may look
// at): a stored entry is copied, never more than its unpacked_size; a packed
// one is unpacked in w, continuing the stream of the entry before it when
// the header says so. An enciphered entry is deciphered with the password
// given. Untrusted input.
EntryOutcome read_entry(ArchiveReader& r, Workspace& w, const EntryReading& how, EntryStream* s);

} // namespace zok
