// selection.h - which entries the words of a command pick out: exact names,
// masks with DOS wildcards, and masks with a folder part.
//
// A word without * or ? is a name: it picks the entry of that name and,
// when that is a directory, everything inside it. A file system here tells
// letter case apart and DOS did not, so a name picks first the entries
// that have it in the letter case given; only where no entry has it so is
// letter case ignored (of ASCII letters, as DOS did). So of two entries
// that differ only in case, each is reached by its own spelling, and
// neither is taken for the other.
//
// A word with * or ? is a mask, matched with the rules of a DOS command
// line (platform::mask_rules_command_line). Without a folder part it is
// matched against the last part of every name (*.TXT finds every .TXT file
// in every folder); with one (docs/sub/*.TXT) the folder part names a
// folder, letter case ignored, and the mask picks the entries in it and in
// the folders below it whose last part it matches. Wildcards stand in the
// last part only.
//
// '/' and '\' separate folders alike, and "." parts, doubled slashes and a
// slash at the end are dropped from a word. Every word that picks nothing
// is a mistake worth telling, a name and a mask alike.
#pragma once

#include <string>
#include <vector>

namespace zok_cli {

// What a name does when letter case is to be ignored and entries that
// differ only in case all have it: reading commands take them all, a
// command that deletes takes none (it never takes an entry it was not
// given) and names the clash.
enum class CaseClash { pick_all, pick_none };

struct SelectionWord {
    std::string given;   // as the user wrote it, for messages
    std::string tidied;  // '/' between its parts, no "." or empty part
    bool is_mask = false;
    // A name: an entry has it in its letter case, so only such entries
    // are picked.
    bool exact = false;
    // A name without exact entries whose case-blind matches differ in
    // case, under CaseClash::pick_none: it picks nothing.
    bool clash = false;
};

struct Selection {
    std::vector<SelectionWord> words;
    std::vector<bool> found; // per word: it picked an entry
};

// The first word that cannot select (a mask with * or ? in its folder
// part), or null when every word can: for the command line's check, before
// the archive is opened.
const std::string* word_not_selecting(const std::vector<std::string>& words);

// True when a word is a name: the selection then needs the names of the
// archive's entries to tell which of them have it exactly.
bool selection_has_names(const std::vector<std::string>& words);

// The selection of words among the entries called entry_names (in this
// platform's form, entry_name_of), which must be all the archive holds.
Selection make_selection(const std::vector<std::string>& words,
                         const std::vector<std::string>& entry_names,
                         CaseClash clash = CaseClash::pick_all);

// An archived name (code page 437, '\' separators) as selections compare
// it: in this platform's form, or as it is when it has none.
std::string entry_name_of(const char* dos_name);

// True when the selection is empty (everything) or a word picks the entry.
// name is the entry's name as entry_name_of gives it.
bool selected(Selection* selection, const std::string& name);

// What the words that have picked nothing so far failed at, one message
// each, in their order: a name that is not in the archive, a mask that
// matches no entry, a name held back by a clash.
std::vector<std::string> selection_misses(const Selection& selection);

} // namespace zok_cli
