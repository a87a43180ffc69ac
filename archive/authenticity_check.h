// authenticity_check.h - reading and checking the authenticity block of an
// archive: who made it, when, and whether the file in front of the block is
// unchanged since.
//
// The check reads the block with a stream, a cipher state and (for a packed
// record) a workspace of its own, and only through positioned reads, so it
// can run in the middle of an entry's reading (at a volume change) without
// anything of that entry to be saved and put back. It returns the outcome
// and the record's texts; each program reports them in its own way. The
// record is enciphered under a key every program carries: tamper evidence,
// not a signature.
#pragma once

#include <cstdint>

#include "archive/format.h"
#include "archive/reader.h"

namespace zok {

enum class AuthenticityOutcome : uint8_t {
    ok,             // the record and (where tested) the file are as made
    other_version,  // the block needs another version of the scheme
    bad_header,     // the block's type or check is wrong
    failed,         // the record's or the file's checksum does not match
};

// A read that failed along the way; the outcome is then what the bytes that
// came (zeros for the missing ones) gave.
enum class AuthenticityReadFailure : uint8_t { none, block, packed_record, image };

// Where the self-extractors differ.
struct AuthenticityRules {
    // Versions: exactly 20 and 20 (the plain self-extractor); with this set,
    // an authenticity_version up to 20 and a version_needed from 15 to 20
    // (the installer).
    bool accept_older_versions = false;
    // The image test over the file in front of the block; without it a
    // record that passes its own check is ok.
    bool check_image = true;
};

struct AuthenticityResult {
    AuthenticityOutcome outcome = AuthenticityOutcome::failed;
    AuthenticityReadFailure read_failure = AuthenticityReadFailure::none;
    AuthenticityRecord record;  // as read and deciphered; its texts are what to show
};

// Checks the block at r.main.authenticity_position of the open volume. A
// packed record is unpacked in workspace, which the caller lends (it must
// not be the one of an entry being read); without one a packed record
// fails. Takes untrusted input.
AuthenticityResult check_authenticity_block(ArchiveReader& r, const AuthenticityRules& rules,
                                            Workspace* workspace);

// The CRC-32 register over the source's bytes from offset 0 up to, not
// including, position, started at 0xFFFFFFFF and not complemented; pieces of
// 4,096 bytes, stopping early at the end of the source. *read_failed tells
// whether a read failed (the register then covers what came before).
uint32_t image_crc_up_to(const ByteSource& source, uint32_t position, bool* read_failed);

} // namespace zok
