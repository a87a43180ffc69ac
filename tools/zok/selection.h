// selection.h - which entries the words of a command pick out: masks with
// DOS wildcards, and exact names.
//
// A word with * or ? is a mask and is matched, with the rules of a DOS
// command line (platform::mask_rules_command_line), against the last part
// of each entry's name (*.TXT finds every .TXT file in every
// folder). Any other word is an exact name: it picks the entry of that name
// and, when that is a directory, everything inside it. Names are compared
// as DOS compared them, ignoring the letter case of ASCII letters, with '/'
// and '\' alike. An exact name that picks nothing is a mistake worth
// telling; a mask that finds nothing is not (the converter passes *.* to
// archives that may be empty).
#pragma once

#include <string>
#include <vector>

namespace zok_cli {

struct Selection {
    std::vector<std::string> words;
    std::vector<bool> found; // per word: it picked an entry
};

Selection make_selection(const std::vector<std::string>& words);

// True when the selection is empty (everything) or a word picks the entry.
// name is the entry's name in this platform's form (dos_name_to_path).
bool selected(Selection* selection, const std::string& name);

// The exact names that have picked nothing so far.
std::vector<std::string> names_not_found(const Selection& selection);

} // namespace zok_cli
