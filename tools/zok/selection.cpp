// selection.cpp - names and masks over the entries of an archive.
#include "tools/zok/selection.h"

#include <set>

#include "archive/ascii.h"
#include "archive/dos_name.h"
#include "archive/format.h"
#include "platform/dos_mask.h"

namespace zok_cli {

namespace {

char with_slash(char c) { return c == '\\' ? '/' : c; }

// The word with '/' between its parts and without "." or empty parts.
std::string tidied(const std::string& word) {
    std::string out;
    // The bound is <= so that a word ending in a slash yields one last empty part, which is
    // dropped like the others: "./docs//a/" becomes "docs/a". A word such as "." or "/" comes out
    // empty.
    for (size_t at = 0; at <= word.size();) {
        size_t end = at;
        while (end < word.size() && word[end] != '/' && word[end] != '\\') ++end;
        const std::string part = word.substr(at, end - at);
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        at = end + 1;
    }
    return out;
}

// The entry is the name itself or lies inside the folder of that name;
// letters compared exactly or, when not exact, ignoring ASCII case.
bool name_picks(const std::string& name, const std::string& entry, bool exact) {
    // An empty name, as tidied() makes of ".", picks nothing; the length check keeps entry[i] in
    // range below.
    if (name.empty() || entry.size() < name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char a = with_slash(name[i]), b = with_slash(entry[i]);
        if (exact ? a != b : zok::ascii_lower(a) != zok::ascii_lower(b)) return false;
    }
    // The byte behind the name must be a separator: "docs" picks "docs" and "docs/a.txt", but not
    // "docs2".
    return entry.size() == name.size() || with_slash(entry[name.size()]) == '/';
}

bool word_picks(const SelectionWord& w, const std::string& entry) {
    if (w.is_mask)
        return platform::dos_mask_match(w.tidied, entry, platform::mask_rules_archive_names);
    return !w.clash && name_picks(w.tidied, entry, w.exact);
}

} // namespace

const std::string* word_not_selecting(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        const std::string t = tidied(word);
        const size_t slash = t.rfind('/');
        if (slash != std::string::npos && platform::has_wildcards(t.substr(0, slash))) return &word;
    }
    return nullptr;
}

bool selection_has_names(const std::vector<std::string>& words) {
    for (const std::string& word : words)
        if (!platform::has_wildcards(word)) return true;
    return false;
}

Selection make_selection(const std::vector<std::string>& words,
                         const std::vector<std::string>& entry_names, CaseClash clash) {
    Selection s;
    for (const std::string& word : words) {
        SelectionWord w;
        w.given = word;
        w.tidied = tidied(word);
        w.is_mask = platform::has_wildcards(word);
        if (!w.is_mask) {
            std::set<std::string> spellings;  // of the name among the case-blind matches
            for (const std::string& entry : entry_names) {
                if (name_picks(w.tidied, entry, true)) w.exact = true;
                if (name_picks(w.tidied, entry, false)) {
                    // Only the part the word covers is compared, so Docs/a and Docs/b count as one
                    // spelling of "docs", while DOCS/c adds a second and makes a clash.
                    std::string spelling = entry.substr(0, w.tidied.size());
                    // Without this, the same folder path written with different separators would
                    // count as two spellings.
                    for (char& c : spelling) c = with_slash(c);
                    spellings.insert(spelling);
                }
            }
            w.clash = !w.exact && clash == CaseClash::pick_none && spellings.size() > 1;
        }
        s.words.push_back(w);
    }
    // found runs parallel to words; selected() uses one index for both.
    s.found.assign(s.words.size(), false);
    return s;
}

std::string entry_name_of(const char* dos_name) {
    char converted[zok::file_name_kept * 3 + 1];
    // The result is copied into the returned string before the local buffer goes away.
    return zok::dos_name_to_path(dos_name, converted, sizeof converted) ? converted : dos_name;
}

bool selected(Selection* s, const std::string& name) {
    if (s->words.empty()) return true;
    bool any = false;
    for (size_t i = 0; i < s->words.size(); ++i) {
        // The loop goes on after a match so that every word picking this entry is marked. With
        // "a.txt" and "*.txt", stopping at the first could leave the mask reported as matching
        // nothing.
        if (!word_picks(s->words[i], name)) continue;
        s->found[i] = true;
        any = true;
    }
    return any;
}

// Meaningful only after selected() has seen every entry, since found starts out all false. A word
// held back by a clash is never marked, so it always gets its message here.
std::vector<std::string> selection_misses(const Selection& s) {
    std::vector<std::string> messages;
    for (size_t i = 0; i < s.words.size(); ++i) {
        const SelectionWord& w = s.words[i];
        if (s.found[i]) continue;
        if (w.is_mask) messages.push_back(w.given + ": matches no entry");
        else if (w.clash)
            messages.push_back(w.given +
                               ": entries that differ only in letter case have this name; give "
                               "the name as the one meant is written");
        else messages.push_back(w.given + ": not in the archive");
    }
    return messages;
}

} // namespace zok_cli
