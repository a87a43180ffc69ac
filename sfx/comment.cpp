// comment.cpp - showing the archive comment before anything else happens.
//
// The comment block lies inside the main header. The shared comment reader
// (archive/entry_reader.h) reads it with the plain stub's rules: right
// behind the main header's fixed bytes, a stored text of text_size bytes,
// version 20 only. It is shown through the comment printer and followed by
// a prompt at which Esc ends the run. A comment that fails its header check
// or needs another version is passed over without a word; one whose text
// check fails is not shown, but the prompt still comes.
#include "archive/entry_reader.h"
#include "platform/ansi_text.h"
#include "platform/console.h"
#include "sfx/sfx.h"

namespace sfx {

Stop show_archive_comment(SfxState& s) {
    zok::CommentRules rules;
    rules.place = zok::CommentPlace::behind_main_header;
    rules.length = zok::CommentLength::text_size;
    rules.versions = zok::CommentVersions::current_only;
    zok::CommentResult comment = zok::read_comment(s.archive, rules, *s.work);
    switch (comment.outcome) {
    case zok::CommentOutcome::none:
    case zok::CommentOutcome::broken_header:
    case zok::CommentOutcome::other_version: return Stop::none;
    case zok::CommentOutcome::read_failed: return stop_for(comment.read_status);
    case zok::CommentOutcome::ok:
        platform::show_comment(zok::item_start(*s.work), uint16_t(comment.length),
                               s.output_is_terminal);
        break;
    case zok::CommentOutcome::text_failed: break;
    }

    print("\t\tPress any key to continue or ESC to exit");
    // End of input counts as "continue": nobody is there to answer.
    if (platform::console_key(false) == platform::key_escape) return Stop::quiet;
    print("\r\t\t\t\t\t\t\t\t\t");
    return Stop::none;
}

} // namespace sfx
