// config.h - the converter's configuration: archiver types, global lists and
// settings, read from ZOKCONV.CFG.
//
// The file is parsed line by line into plain records. Parsing is separate
// from finding and reading the file, so tests and the fuzzer feed it text
// directly. Nothing here prints; load_config returns a status that main
// turns into the message and exit code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zokconv {

// A growable list of zero-terminated strings kept back to back in one block,
// with one traversal cursor. Traversal gives the entries in the order they
// were appended, then reports the end once, after which it starts again at
// the first entry.
struct StringList {
    char* block = nullptr;
    uint32_t used = 0;      // bytes of block in use
    uint32_t capacity = 0;
    uint32_t count = 0;
    uint32_t cursor = 0;    // byte offset of the next entry
    uint32_t visited = 0;   // entries given in the current traversal
};

// Appends a copy of text. False when there is no memory for it.
bool list_append(StringList* list, const char* text);
// The next entry, or nullptr at the end (the traversal then restarts).
const char* list_next(StringList* list);
// Starts the next traversal at the first entry, wherever the last one stopped.
void list_rewind(StringList* list);
void list_free(StringList* list);

constexpr size_t type_name_size = 4;   // up to 3 characters
constexpr size_t signature_size = 16;
constexpr size_t mask_size = 16;       // up to 15 characters
// The record block's size is a 16-bit number; this many records fit.
constexpr size_t max_archiver_types = 155;

struct ArchiverType {
    char name[type_name_size] = {};
    uint8_t signature[signature_size] = {};
    uint8_t signature_length = 0;
    std::string pack_command;
    std::string extract_command;
    std::string test_command;
    char mask[mask_size] = {};
};

struct Config {
    std::vector<ArchiverType> types; // entry 0: the target format
    bool abort_on_error = false;
    int16_t repack_ratio = 1000;
    StringList add_list, del_list, scan_list, file_list_list;
    std::string comment_file_name; // empty until "$CMT$" is met
    // The comment file made by load_config to hold the name for this run
    // (absolute path; empty when none was made), and its slot with
    // platform::remove_at_end.
    std::string comment_file_reserved;
    int comment_file_slot = -1;
};

// Frees the records and lists and removes the reserved comment file: the
// configuration is empty again, as before load_config.
void config_free(Config* config);

// Removes the reserved comment file, if any; the name is free again.
void release_comment_file(Config* config);

enum class ConfigStatus {
    ok,
    cannot_open,     // the file cannot be opened or read
    no_memory_types, // one more record does not fit
    no_memory_list,  // one more list entry does not fit
    too_few_types,   // fewer than two sections
    line_too_long,   // a line of more than 127 characters
};

// The longest line of the file, line end not counted.
constexpr size_t longest_config_line = 127;

// Makes the name for "$CMT$" the first time it is met; returns false when
// there is none. The default makes the file "$CMT$" + a unique suffix in
// the current directory, empty and new (make_unique_file), so that runs
// sharing the directory never share the file, and gives its name as seen
// from a temporary folder below it ("../$CMT$AA.AAA").
using CommentNameMaker = bool (*)(std::string* name);
bool make_comment_file_name(std::string* name);

// Fills the six trailing X of templ (case ignored; at least six characters)
// with the first of AA.AAA, AA.AAB, ... ZZ.ZZZ for which no file of that
// name exists (relative names: in the current directory). False when the
// template is unfit or every name is taken. The name is not created.
bool make_unique_name(const std::string& templ, std::string* out);

// Like make_unique_name, but each name is taken by making it, a directory
// or an empty file, in one step that fails when the name exists (mkdir,
// O_EXCL): a name another program took since it was found free is passed
// over for the next. Programs that share a folder never get the same name.
// False when the template is unfit, every name is taken or a name cannot
// be made for another reason; *out then holds the name tried last (empty
// when none was).
bool make_unique_directory(const std::string& templ, std::string* out);
bool make_unique_file(const std::string& templ, std::string* out);

// Parses the text of a configuration file (a DOS text file: CR LF or LF
// line ends, a Ctrl-Z ends it) into config. Takes untrusted text of any
// size. Does not check the number of sections. When line_number is given it
// holds the number of the last line read, the faulty one on a failure.
ConfigStatus parse_config(const char* text, size_t size, Config* config,
                          CommentNameMaker make_name = make_comment_file_name,
                          size_t* line_number = nullptr);

constexpr char config_file_name[] = "ZOKCONV.CFG";

// The folders that may hold the configuration, in the order they are
// looked in:
//   1. the current folder (a configuration for the work at hand);
//   2. the user's: $XDG_CONFIG_HOME/zok, by default ~/.config/zok;
//   3. the system's: each folder of $XDG_CONFIG_DIRS (by default /etc/xdg)
//      under zok, then /etc/zok, then installed_folder, the folder the
//      installation keeps its configuration in (the sysconfdir's zok
//      folder: absolute, or relative to the program's folder, "../etc/zok"
//      for a prefix of its own);
//   4. the folder of program_path (where the build puts one).
// A folder already in the list is not repeated.
std::vector<std::string> config_folders(const std::string& program_path,
                                        const std::string& installed_folder);

// The first ZOKCONV.CFG (letter case ignored) in folders. False when none
// of them holds one.
bool find_config_file(const std::vector<std::string>& folders, std::string* path);

// Reads and parses the file at path and checks that it names at least two
// archive types. A "$CMT$" in the file makes the comment file in the
// current directory (make_comment_file_name); it is kept, reserved for this
// run, until release_comment_file or config_free, and removed at an early
// end of the program too.
ConfigStatus load_config(const std::string& path, Config* config,
                         size_t* line_number = nullptr);

} // namespace zokconv
