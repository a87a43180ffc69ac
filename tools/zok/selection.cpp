// selection.cpp - masks and exact names over the entries of an archive.
#include "tools/zok/selection.h"

#include "archive/ascii.h"
#include "platform/dos_mask.h"
#include "platform/path.h"

namespace zok_cli {

namespace {

// Names compare as DOS compared them, with either slash between folders.
char folded(char c) { return c == '\\' ? '/' : zok::ascii_lower(c); }

// The word as a name to compare: "./" in front and '/' behind dropped.
std::string name_of_word(const std::string& word) {
    size_t from = 0;
    while (word.compare(from, 2, "./") == 0 || word.compare(from, 2, ".\\") == 0) from += 2;
    size_t to = word.size();
    while (to > from + 1 && (word[to - 1] == '/' || word[to - 1] == '\\')) --to;
    return word.substr(from, to - from);
}

// The entry is name itself or lies inside the directory name.
bool is_or_holds(const std::string& name, const std::string& entry) {
    if (entry.size() < name.size() || name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (folded(name[i]) != folded(entry[i])) return false;
    return entry.size() == name.size() || entry[name.size()] == '/' || entry[name.size()] == '\\';
}

} // namespace

Selection make_selection(const std::vector<std::string>& words) {
    Selection s;
    s.words = words;
    s.found.assign(words.size(), false);
    return s;
}

bool selected(Selection* s, const std::string& name) {
    if (s->words.empty()) return true;
    const std::string last = platform::path_last_part(name);
    bool any = false;
    for (size_t i = 0; i < s->words.size(); ++i) {
        const std::string& word = s->words[i];
        bool picks = platform::has_wildcards(word)
                         ? platform::dos_mask_match(word, last, platform::mask_rules_command_line)
                         : is_or_holds(name_of_word(word), name);
        if (picks) s->found[i] = true;
        any = any || picks;
    }
    return any;
}

std::vector<std::string> names_not_found(const Selection& s) {
    std::vector<std::string> names;
    for (size_t i = 0; i < s.words.size(); ++i)
        if (!s.found[i] && !platform::has_wildcards(s.words[i])) names.push_back(s.words[i]);
    return names;
}

} // namespace zok_cli
