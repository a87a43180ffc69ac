// authenticity.cpp - reporting the archive's authenticity record.
//
// The record names the archive, the time it was made and its maker, and
// carries a CRC-32 of every byte of the file in front of it, the stub
// included. The shared check (archive/authenticity_check.h) reads it with
// state of its own, so it can run in the middle of an entry at a volume
// change; here its outcome becomes the stub's lines. The first, verbose
// check decides what the quiet ones at the end and at every volume change
// report, unless their own version, header or record tests fail.
#include <cstdlib>

#include "archive/authenticity_check.h"
#include "sfx/sfx.h"

namespace sfx {
namespace {

enum Status { status_ok = 0, status_version = 1, status_header = 2, status_failed = 3 };

} // namespace

bool verify_authenticity(SfxState& s, bool verbose) {
    if (!(s.archive.main.head.block_flags & zok::main_has_authenticity)) return true;

    // A packed record needs a decompressor of its own; without memory for
    // one it fails its test.
    if (s.record_work == nullptr)
        s.record_work = static_cast<zok::Workspace*>(std::calloc(1, sizeof(zok::Workspace)));
    zok::AuthenticityRules rules;
    rules.check_image = verbose;
    zok::AuthenticityResult result = zok::check_authenticity_block(s.archive, rules, s.record_work);

    switch (result.outcome) {
    case zok::AuthenticityOutcome::other_version: s.authenticity_status = status_version; break;
    case zok::AuthenticityOutcome::bad_header: s.authenticity_status = status_header; break;
    case zok::AuthenticityOutcome::failed: s.authenticity_status = status_failed; break;
    case zok::AuthenticityOutcome::ok:
        // A quiet check that passes reports what the verbose one found.
        if (verbose) s.authenticity_status = status_ok;
        break;
    }
    bool record_read = result.outcome == zok::AuthenticityOutcome::ok ||
                       result.outcome == zok::AuthenticityOutcome::failed;
    if (verbose && record_read) print("\r\n\r\nVerifying authenticity information ... ");
    // Only the reads of a packed record stop the run as a read error; any
    // other failed read shows as a failed test.
    if (result.read_failure == zok::AuthenticityReadFailure::packed_record) return false;

    if (verbose) {
        if (s.authenticity_status == status_ok) print(" Ok\r\n");
        else if (s.authenticity_status == status_failed) print(" FAILED");
    } else if (s.authenticity_status == status_ok) {
        print("\r\n\r\nArchive ");
        print_dos_text(s, result.record.archive_name_text);
        print("\r\ncreated at ");
        print_dos_text(s, result.record.date_text);
        print("\r\nby ");
        print_dos_text(s, result.record.user_name_text);
    }
    return true;
}

} // namespace sfx
