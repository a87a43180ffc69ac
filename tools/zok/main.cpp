// main.cpp - `zok`: the command line, and `zok a`, which makes a new ZOK
// archive or adds to one that exists.
//
// The run has three steps: read the command line, the comment and the stub;
// collect every input (write/collect.h); then write the archive as a file
// without a name beside it, named (or renamed over the old archive) only
// when everything went out (write/volumes.h). A failed or killed run never
// leaves a half-written archive behind, and an archive that is added to
// stays as it was (update.cpp copies the entries that stay).
//
// Files are packed (pack/pack.h) unless -m0 asks for storing. In an archive that
// is not solid a file that packing would not shrink is stored. A solid
// archive packs every file with data as one stream, since a stored entry
// would leave its bytes out of the stream the next one continues.
//
// Enciphering (-p, --password-file), the authenticity record (-av) and
// volume sets (-v) shape the bytes of the entries (write/entry_data.h) and
// the files written (write/volumes.h); this file only reads the options,
// drives the writer and reports its statuses (write_messages.h). The other
// commands live in read_commands.cpp and update.cpp.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/ascii.h"
#include "archive/format.h"
#include "pack/pack.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/path.h"
#include "platform/system.h"
#include "tools/zok/comment_text.h"
#include "tools/zok/expand.h"
#include "tools/zok/password.h"
#include "tools/zok/progress.h"
#include "tools/zok/read_commands.h"
#include "tools/zok/report.h"
#include "tools/zok/thread_count.h"
#include "tools/zok/update.h"
#include "tools/zok/write_messages.h"
#include "write/add_entries.h"
#include "write/authenticity.h"
#include "write/collect.h"
#include "write/comment.h"
#include "write/volumes.h"
#include "write/writer.h"

namespace {

using platform::io_status_text;
using zok_cli::complain;
using zok_cli::exit_failure;
using zok_cli::exit_ok;
using zok_cli::exit_usage;
using zok_cli::usage;
using zok_cli::warn;

using zok::write::longest_comment_block;
using zok::write::longest_comment_text;
// The record's field of 160 bytes holds the name and its zero.
constexpr size_t longest_maker_name = 159;

const char usage_text[] =
    "zok - makes, changes, tests, lists and extracts ZOK archives\n"
    "\n"
    "Usage: zok a [options] ARCHIVE PATH...\n"
    "                                 store PATH in a new ARCHIVE, or add it to one\n"
    "                                 that exists\n"
    "       zok d ARCHIVE NAME...     delete entries\n"
    "       zok t [-q] [-j N] [-p | --password-file FILE] ARCHIVE [NAME...]\n"
    "                                 test the entries (CRC) and the authenticity\n"
    "       zok l [-p | --password-file FILE] ARCHIVE [NAME...]\n"
    "                                 list the entries, the comment, the\n"
    "                                 authenticity (no password is needed; the\n"
    "                                 options are taken so that t, l and x share\n"
    "                                 one command line)\n"
    "       zok x [-o | -n] [-q] [-j N] [-p | --password-file FILE] ARCHIVE [DIR] [NAME...]\n"
    "                                 extract into DIR (default: here; give . to\n"
    "                                 name entries to extract here); a file that\n"
    "                                 exists is overwritten with -o, kept with -n,\n"
    "                                 else asked about on a terminal and kept\n"
    "       zok cw [-c-] [-u] ARCHIVE FILE\n"
    "                                 write the archive comment into FILE (- for\n"
    "                                 standard output): its bytes, or with -u as\n"
    "                                 UTF-8 with line feeds; -c- (callers written\n"
    "                                 for DOS turn a confirmation off with it) is\n"
    "                                 taken and changes nothing\n"
    "       zok --version\n"
    "zok without arguments, like zok -h, shows this text and ends with 0.\n"
    "ARCHIVE may be a self-extracting archive, an installer or the first volume\n"
    "of a set. A NAME is an entry's name (a directory's takes what it holds),\n"
    "matched in its letter case, or ignoring case where no entry has it so; or\n"
    "a mask with * and ?, matched against the last part of every name, or with\n"
    "a folder part (docs/*.TXT) in that folder and below it. A NAME that picks\n"
    "nothing is reported and makes the exit code 1.\n"
    "zok t and x read the entries of an archive that is not solid with N threads\n"
    "(-j N; default: one per processor this process may use, for x at most 32);\n"
    "what they print, ask and write is the same for every N.\n"
    "\n"
    "zok a stores the files and directories named by PATH (directories with all\n"
    "they hold). Names are stored relative to the current directory (or to the\n"
    "folder of -C); a leading / and the parts up to a last .. are taken off,\n"
    "with a note. \".\" stands for everything in it. * and ? in the last name of\n"
    "a PATH are expanded with DOS rules (*.* matches every name). An ARCHIVE\n"
    "name without extension gets .ZOK (not with -sfx). What cannot be stored (a\n"
    "PATH that is not there, a mask that matches nothing, links unless -L,\n"
    "devices, pipes, names without a code page 437 form) is reported and left\n"
    "out, and zok then exits with 1. Given an ARCHIVE that exists, zok a adds\n"
    "the files and replaces the entries of the same names (spelt the same, or\n"
    "where none is, in another letter case), copying the other entries as they\n"
    "are; solid, enciphered and read-only archives and volume sets are not\n"
    "changed. The archive is written as a file without a name and named when\n"
    "it is complete: a run that fails or is killed leaves nothing behind.\n"
    "\n"
    "Options of zok a:\n"
    "  -m0          store entries unpacked\n"
    "  -m1 .. -m5   pack entries, from fastest (-m1) to smallest (-m5); -m3 is\n"
    "               the default\n"
    "  -mm          pack, also trying audio mode (8-bit sampled sound) on every block\n"
    "  -s           make a solid archive: all entries packed as one stream\n"
    "  -z FILE      the text of FILE is the archive comment, packed like the\n"
    "               entries: UTF-8 becomes code page 437 and bare line feeds\n"
    "               CR LF; a file in DOS form (code page 437, CR LF, ANSI art)\n"
    "               is kept as it is; at most 65535 bytes\n"
    "  -zb FILE     the bytes of FILE as they are are the archive comment\n"
    "  -p           encipher the entries with a password asked on the terminal\n"
    "  --password-file FILE\n"
    "               encipher with the password on the first line of FILE\n"
    "               (for scripts; at most 128 characters)\n"
    "  -av NAME     add authenticity information naming NAME as the maker; it\n"
    "               is tamper evidence, not a signature\n"
    "  -v SIZE      write a multi-volume set of files of at most SIZE bytes each\n"
    "               (suffix k: 1024 bytes, m: 1048576 bytes; the first must hold\n"
    "               the stub and the headers); a later volume keeps the first\n"
    "               letter of the extension and counts up behind it: set.run,\n"
    "               set.r00, set.r01, ...; setup.exe, setup.ZOK or setup go on\n"
    "               with setup.Z00\n"
    "  -j N         pack with N threads (default: one per processor this process\n"
    "               may use); the archive is the same for every N\n"
    "  -r           with * or ? in PATH: match in every subdirectory too\n"
    "  -C DIR       take the PATHs that follow in DIR (a relative DIR in the\n"
    "               folder of the -C before); ARCHIVE is still named from here\n"
    "  -L           store what a symbolic link stands for (a file's data, a\n"
    "               folder's tree) under the link's name\n"
    "  -u           with an ARCHIVE that exists: replace an entry only by a\n"
    "               newer file (files not in the archive are added)\n"
    "  -q           quiet: nothing on success, no progress line (also for t and\n"
    "               x); failures are still told\n"
    "  -sfx         make a self-extracting archive: the zoksfx stub, then the archive\n"
    "  -inst        make an installer: the zokinst stub, then the archive; the\n"
    "               comment (-z) is its installation script\n"
    "  --stub PATH  with -sfx or -inst: use the stub PATH instead of the one\n"
    "               beside zok\n"
    "  --target SYSTEM\n"
    "               with -sfx or -inst: the system the self-extractor runs on,\n"
    "               linux (the stubs zoksfx and zokinst beside zok) or windows\n"
    "               (zoksfx.exe and zokinst.exe beside zok); the default is the\n"
    "               system zok runs on\n"
    "  -h, --help   show this text\n"
    "  --           what follows are paths, even when they begin with '-'\n"
    "\n"
    "Exit codes: 0 done; 1 something failed or was left out, or the archive\n"
    "cannot be changed (the messages say what); 2 a wrong command line, the\n"
    "options that shape a new archive (-s, -sfx, -inst, -v, -p,\n"
    "--password-file) given for one that exists among them.\n";

struct Options {
    std::string archive;
    std::vector<zok::write::InputPath> paths;  // each with its folder (-C)
    std::string comment_file;
    bool comment_bytes_kept = false; // -zb: the file's bytes as they are
    bool sfx = false;
    bool inst = false;  // with sfx: the installer stub
    std::string stub;
    bool windows_stub = platform::windows_paths;  // --target: the stub's system
    bool target_given = false;
    int level = 0; // 0: store
    bool level_given = false;
    bool audio = false;
    bool solid = false;
    bool recurse = false; // -r: wildcards match in subdirectories too
    bool follow_links = false; // -L: a link is stored as what it stands for
    bool only_newer = false; // -u: an entry is replaced only by a newer file
    bool quiet = false;      // -q: nothing on success, no progress on the terminal
    bool ask_password = false;
    std::string password_file;
    bool authenticity = false;
    std::string maker;
    uint32_t volume_size = 0; // 0: one file
    int workers = 0;          // 0: one per processor this process may use
};

// A volume size: decimal bytes, optionally followed by k or m (1024 and
// 1048576 bytes). False when it is no such number or not below 4 GiB.
bool parse_volume_size(const std::string& text, uint32_t* size) {
    uint64_t value = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + uint64_t(text[i] - '0');
        if (value > 0xFFFFFFFFu) return false;
    }
    if (i == 0) return false;
    if (i + 1 == text.size() && (text[i] == 'k' || text[i] == 'K')) value *= 1024;
    else if (i + 1 == text.size() && (text[i] == 'm' || text[i] == 'M')) value *= 1024 * 1024;
    else if (i != text.size()) return false;
    if (value == 0 || value > 0xFFFFFFFFu) return false;
    *size = uint32_t(value);
    return true;
}

// Parses the words after "a". Returns exit_ok, -1 when the usage text was
// asked for and shown, or the exit code of an error already reported.
int parse_add_options(int argc, char** argv, Options* options) {
    bool options_done = false;
    // The words with the folder in effect where each stands (-C).
    std::vector<zok::write::InputPath> words;
    std::string folder;
    size_t words_at_folder = 0;  // the words in front of the last -C
    bool folder_given = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            words.push_back({folder, arg});
        } else if (arg == "--") {
            options_done = true;
        } else if (arg.size() == 3 && arg.compare(0, 2, "-m") == 0 && arg[2] >= '0' &&
                   arg[2] <= '5') {
            options->level = arg[2] - '0';
            options->level_given = true;
        } else if (arg == "-mm") {
            options->audio = true;
        } else if (arg == "-s") {
            options->solid = true;
        } else if (arg == "-z" || arg == "-zb" || arg == "--stub") {
            if (i + 1 >= argc) return usage("option " + arg + " needs a file name");
            (arg == "--stub" ? options->stub : options->comment_file) = argv[++i];
            if (arg != "--stub") options->comment_bytes_kept = arg == "-zb";
        } else if (arg.compare(0, 2, "-z") == 0) {
            options->comment_file = arg.substr(2);
            options->comment_bytes_kept = false;
        } else if (arg == "-p") {
            options->ask_password = true;
        } else if (arg == "--password-file") {
            if (i + 1 >= argc) return usage("option " + arg + " needs a file name");
            options->password_file = argv[++i];
        } else if (arg == "-av") {
            if (i + 1 >= argc) return usage("option -av needs the maker's name");
            options->authenticity = true;
            options->maker = argv[++i];
        } else if (arg == "-v" || (arg.compare(0, 2, "-v") == 0 && arg.size() > 2)) {
            std::string size = arg.size() > 2 ? arg.substr(2) : "";
            if (arg.size() == 2) {
                if (i + 1 >= argc) return usage("option -v needs a volume size");
                size = argv[++i];
            }
            if (!parse_volume_size(size, &options->volume_size))
                return usage("-v " + size + ": not a volume size (bytes, k or m)");
        } else if (arg == "-j" || (arg.compare(0, 2, "-j") == 0 && arg.size() > 2)) {
            const int code = zok_cli::take_thread_count(arg, argc, argv, &i, &options->workers);
            if (code != exit_ok) return code;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(usage_text, stdout);
            return -1;
        } else if (arg.compare(0, 2, "-C") == 0) {
            std::string given = arg.size() > 2 ? arg.substr(2) : "";
            if (arg.size() == 2) {
                if (i + 1 >= argc) return usage("option -C needs a folder");
                given = argv[++i];
            }
            if (given.empty()) return usage("option -C needs a folder");
            // As in tar, a relative folder is taken in the one before.
            folder = platform::path_inside(folder, given);
            words_at_folder = words.size();
            folder_given = true;
        } else if (arg == "-L") {
            options->follow_links = true;
        } else if (arg == "-r") {
            options->recurse = true;
        } else if (arg == "-u") {
            options->only_newer = true;
        } else if (arg == "-q") {
            options->quiet = true;
        } else if (arg == "--target") {
            if (i + 1 >= argc) return usage("option --target needs a system: linux or windows");
            const std::string system = zok::ascii_lower_copy(argv[++i]);
            if (system != "linux" && system != "windows")
                return usage("unknown target " + std::string(argv[i]) + ": linux or windows");
            options->windows_stub = system == "windows";
            options->target_given = true;
        } else if (arg == "-sfx" || arg == "-inst") {
            if (options->sfx && options->inst != (arg == "-inst"))
                return usage("-sfx and -inst each make a self-extractor; use one");
            options->sfx = true;
            options->inst = arg == "-inst";
        } else {
            return usage("unknown option " + arg);
        }
    }
    if (!options->stub.empty() && !options->sfx) return usage("--stub needs -sfx or -inst");
    if (options->target_given && !options->sfx) return usage("--target needs -sfx or -inst");
    if (options->target_given && !options->stub.empty())
        return usage("--stub and --target both choose the stub; use one");
    if (options->ask_password && !options->password_file.empty())
        return usage("-p and --password-file both give the password; use one");
    if ((options->solid || options->audio) && options->level_given && options->level == 0)
        return usage("-s and -mm need a packing method (-m1 to -m5)");
    if (!options->level_given) options->level = zok::pack::pack_level_default;
    if (words.empty()) return usage("no archive name given");
    if (words.size() == 1) return usage("no files or directories to store given");
    // The archive is named from where zok runs, whatever -C says.
    options->archive = words[0].path;
    if (folder_given && words.size() <= std::max<size_t>(words_at_folder, 1))
        return usage("-C " + folder + " takes the paths that follow it, and none do");
    // Like the DOS archivers, a name without extension gets the format's
    // own; a self-extracting archive is a program and keeps its name.
    // An existing file of the name given is the archive to add to.
    platform::FileInfo info;
    if (!options->sfx && platform::path_extension_dot(options->archive) == std::string::npos &&
        !(platform::file_info(options->archive.c_str(), &info) == platform::IoStatus::ok &&
          info.is_regular))
        options->archive += ".ZOK";
    options->paths.assign(words.begin() + 1, words.end());
    return exit_ok;
}

// Reads a whole file of at most limit bytes. too_long is set (and false
// returned with status ok) when it holds more.
bool read_whole_file(const std::string& path, size_t limit, std::string* out,
                     platform::IoStatus* status, bool* too_long) {
    *too_long = false;
    platform::File f;
    *status = platform::file_open_read(path.c_str(), &f);
    if (*status != platform::IoStatus::ok) return false;
    out->clear();
    char buffer[16384];
    for (;;) {
        size_t got = 0;
        *status = platform::file_read(f, buffer, sizeof buffer, &got);
        if (*status != platform::IoStatus::ok || got == 0) break;
        out->append(buffer, got);
        if (out->size() > limit) {
            *too_long = true;
            break;
        }
    }
    platform::file_close(&f);
    return *status == platform::IoStatus::ok && !*too_long;
}

// The file name of the stub the options ask for.
const char* stub_name(const Options& options) {
    if (options.windows_stub) return options.inst ? "zokinst.exe" : "zoksfx.exe";
    return options.inst ? "zokinst" : "zoksfx";
}

// The stub named name in zok's own folder.
std::string default_stub_path(const char* argv0, const char* name) {
    std::string folder;
    if (!platform::own_folder(argv0, &folder)) return name;
    return platform::path_join(folder, name);
}

// Reads the comment file into text, in the archive's form unless -zb keeps
// its bytes. Returns exit_ok or the code of an error already reported.
int read_comment_file(const Options& options, std::string* text) {
    const std::string& name = options.comment_file;
    // A UTF-8 file may take three bytes for each character it will hold.
    const size_t limit = options.comment_bytes_kept ? longest_comment_text : 3 * longest_comment_text;
    platform::IoStatus status = platform::IoStatus::ok;
    bool too_long = false;
    std::string file;
    if (!read_whole_file(name, limit, &file, &status, &too_long) && !too_long)
        return complain(exit_failure, "cannot read comment file " + name + ": " + io_status_text(status));
    zok_cli::CommentProblem problem;
    if (options.comment_bytes_kept || too_long) {
        *text = std::move(file);
    } else if (!zok_cli::comment_to_archive_form(file, text, &problem)) {
        char code_point[16];
        std::snprintf(code_point, sizeof code_point, "U+%04X", unsigned(problem.code_point));
        return complain(exit_failure, "comment file " + name + ", line " +
                                          std::to_string(problem.line) + ", column " +
                                          std::to_string(problem.column) + ": " + code_point +
                                          " has no code page 437 form (-zb keeps the bytes)");
    }
    if (too_long || text->size() > longest_comment_text)
        return complain(exit_failure, "comment file " + name + " is too long (at most " +
                                          std::to_string(longest_comment_text) + " bytes)");
    return exit_ok;
}

// The comment as the archive keeps it: packed when packing is on and makes
// it smaller. Returns exit_ok or the code of an error already reported.
int prepare_comment(const Options& options, const std::string& text,
                    zok::write::ArchiveOptions* archive) {
    if (zok::write::set_comment(archive, text, options.level)) return exit_ok;
    return complain(exit_failure, "comment file " + options.comment_file + " is too long (" +
                                      std::to_string(zok::write::comment_kept_size(*archive)) +
                                      " bytes in the archive, at most " +
                                      std::to_string(longest_comment_block) + ")");
}

void wipe(std::string* s) {
    for (char& c : *s) c = '\0';
    s->clear();
}

// An update keeps the archive's form; these options make new archives.
int refuse_for_update(const Options& options) {
    const char* option = options.inst           ? "-inst"
                         : options.sfx          ? "-sfx"
                         : options.solid        ? "-s"
                         : options.volume_size  ? "-v"
                         : options.ask_password ? "-p"
                         : !options.password_file.empty() ? "--password-file"
                                                          : nullptr;
    if (!option) return exit_ok;
    return usage(options.archive + " exists, and " + option +
                       " belongs to a new archive; zok a adds to an existing one as it is");
}

int run_add(int argc, char** argv) {
    Options options;
    int code = parse_add_options(argc, argv, &options);
    if (code == -1) return exit_ok;
    if (code != exit_ok) return code;

    // An archive that exists is added to: its entries that stay are copied.
    platform::FileInfo existing;
    const bool updating =
        platform::file_info(options.archive.c_str(), &existing) == platform::IoStatus::ok;
    zok_cli::OldArchive old;
    std::string message;
    if (updating) {
        code = refuse_for_update(options);
        if (code != exit_ok) return code;
        if (!existing.is_regular)
            return complain(exit_failure, options.archive + " is not a regular file; zok a adds only to an archive file");
        if (!zok_cli::read_old_archive(options.archive, &old, &message))
            return complain(exit_failure, message);
    } else if (options.only_newer) {
        return usage("-u updates an archive that exists; " + options.archive + " does not");
    }

    zok::write::OutputSetup setup;
    if (updating) {
        setup = zok_cli::rewrite_setup(old);
    } else {
        setup.path = options.archive;
        setup.executable = options.sfx;
        setup.volume_size = options.volume_size;
        setup.first.solid = options.solid;
    }
    setup.authenticity = options.authenticity;
    if (options.authenticity) {
        if (!zok::write::text_to_cp437(options.maker, longest_maker_name, &setup.maker.user_name))
            return complain(exit_failure, "-av " + options.maker +
                                              ": the maker's name must be at most " +
                                              std::to_string(longest_maker_name) +
                                              " printable code page 437 characters");
        setup.maker.date_text = zok::write::authenticity_date_now();
        setup.maker.level = options.level;
    }

    platform::IoStatus status = platform::IoStatus::ok;
    bool too_long = false;
    std::string comment = setup.first.comment;
    if (!options.comment_file.empty()) {
        code = read_comment_file(options, &comment);
        if (code != exit_ok) return code;
        code = prepare_comment(options, comment, &setup.first);
        if (code != exit_ok) return code;
    }

    if (options.sfx) {
        std::string stub_path = options.stub.empty()
                                    ? default_stub_path(argv[0], stub_name(options))
                                    : options.stub;
        // The stub is small; a limit keeps a wrong path from reading a huge file.
        if (!read_whole_file(stub_path, 0x7FFFFFFF, &setup.stub, &status, &too_long))
            return complain(exit_failure, "cannot read stub " + stub_path + ": " +
                                              (too_long ? "too large" : io_status_text(status)));
    }

    std::vector<zok::write::InputEntry> inputs;
    std::vector<zok::write::InputPath> expanded;
    zok_cli::ExpandResult expansion =
        zok_cli::expand_wildcards(options.paths, options.recurse, options.follow_links, &expanded);
    if (!expansion.ok) return complain(exit_usage, expansion.message);
    // A mask that matches nothing, like a path that is not there, is told
    // and makes the archive one that is not complete.
    for (const std::string& mask : expansion.missed) warn(mask + ": no files match");
    zok::write::CollectResult collected =
        zok::write::collect_inputs(expanded, options.follow_links, &inputs);
    for (const zok::write::PassedOver& input : collected.passed_over)
        warn(zok_cli::passed_over_text(input));
    const zok::write::Failure& refused = collected.failure;
    if (refused.status != zok::write::Status::ok)
        return complain(zok_cli::failure_exit_code(refused), zok_cli::failure_text(refused));
    if (!collected.taken_off.empty() && !options.quiet)
        warn(zok_cli::taken_off_text(collected.taken_off));
    const size_t not_stored = collected.passed_over.size() + expansion.missed.size();
    if (inputs.empty() && not_stored > 0)
        return complain(exit_failure, "nothing to store; " + options.archive +
                                          (updating ? " is left as it is" : " is not made"));

    zok_cli::UpdatePlan plan;
    if (updating) {
        plan = zok_cli::plan_update(old, inputs, options.only_newer);
        if (!plan.changes && options.comment_file.empty() && !options.authenticity) {
            close_archive_in(&old.in);
            if (!options.quiet) zok_cli::say("%s is up to date\n", old.in.path.c_str());
            return not_stored > 0 ? exit_failure : exit_ok;
        }
    }

    // Refuse up front what the format cannot hold, before writing: an entry
    // of 2 GiB or more (readers take sizes as signed 32-bit numbers, volume
    // sets included), and a single archive beyond 32-bit positions (a
    // volume set keeps every volume below its limit instead).
    for (const zok::write::InputEntry& input : updating ? plan.added : inputs)
        if (!input.info.is_directory && input.info.size > zok::write::longest_entry)
            return complain(exit_failure, input.disk_path + ": " + std::to_string(input.info.size) +
                                              " bytes, too large for an entry (at most " +
                                              std::to_string(zok::write::longest_entry) + ")");
    uint64_t total = setup.stub.size() + zok::marker_size + zok::main_header_size +
                     (comment.empty() ? 0 : zok::comment_header_size + comment.size());
    for (const zok_cli::KeptEntry& e : plan.kept)
        total += e.copied ? e.copied->end - e.copied->start
                          : zok::file_header_size + e.directory->dos_name.size();
    const std::vector<zok::write::InputEntry>& added = updating ? plan.added : inputs;
    for (const zok::write::InputEntry& input : added)
        total += zok::file_header_size + input.dos_name.size() +
                 (input.info.is_directory ? 0 : input.info.size);
    if (options.volume_size == 0 && total > 0xFFFFFFFFu)
        return complain(exit_failure,
                        zok_cli::failure_text({zok::write::Status::archive_too_large, options.archive}));

    // The password comes last, once everything else is known to be right.
    std::string password;
    if (options.ask_password && !zok_cli::ask_password(&password, &message))
        return complain(exit_failure, message);
    if (!options.password_file.empty() &&
        !zok_cli::read_password_file(options.password_file, &password, &message))
        return complain(exit_failure, message);

    // Progress counts the bytes read from the files and those copied.
    struct AddProgress {
        zok_cli::Progress line;
        uint64_t read = 0;
    } progress;
    uint64_t bytes_in = 0, entries = 0;
    for (const zok_cli::KeptEntry& e : plan.kept) {
        bytes_in += e.copied ? e.copied->unpacked_size : 0;
        ++entries;
    }
    uint64_t work = 0;
    for (const zok_cli::KeptEntry& e : plan.kept) work += e.copied ? e.copied->end - e.copied->start : 0;
    for (const zok::write::InputEntry& input : added) {
        work += input.info.is_directory ? 0 : input.info.size;
        ++entries;
    }
    zok_cli::progress_start(&progress.line, !options.quiet, work);

    zok::write::AddSettings settings;
    settings.reading = [](void* context, const zok::write::InputEntry& input, size_t bytes) {
        AddProgress* p = static_cast<AddProgress*>(context);
        if (bytes == 0) zok_cli::progress_name(&p->line, input.disk_path);
        p->read += bytes;
        zok_cli::progress_add(&p->line, bytes);
    };
    settings.reading_context = &progress;
    settings.level = options.level;
    settings.audio = options.audio;
    settings.solid = options.solid;
    settings.password = password;
    settings.workers = options.workers > 0 ? options.workers : platform::usable_processors();
    settings.copy_stored = options.level == 0 && password.empty() && options.volume_size == 0;
    // Packing threads allocate and free megabytes per segment: the heap is
    // told to keep its memory for reuse before they start.
    if (settings.level > 0 && settings.workers > 1) platform::prefer_reusing_heap_memory();
    uint64_t archive_size = 0;
    if (updating) {
        if (!zok_cli::rewrite_archive(old, plan.kept, setup, settings, plan.added, &progress.line,
                                      &archive_size, &message))
            code = complain(exit_failure, message);
        if (code == exit_ok && old.had_authenticity && !options.authenticity && !options.quiet)
            warn("note: the authenticity information of " + old.in.path +
                 " vouched for the old bytes and is dropped (-av NAME makes new)");
    } else {
        zok::write::OutputSet out;
        if (!zok::write::output_begin(&out, setup) || !zok::write::add_entries(settings, inputs, &out) ||
            !zok::write::output_finish(&out)) {
            code = complain(zok_cli::failure_exit_code(out.failure), zok_cli::failure_text(out.failure));
            zok::write::output_abandon(&out);
        }
        archive_size = out.bytes_closed;
    }
    if (code == exit_ok)
        zok_cli::progress_finish(&progress.line, entries, bytes_in + progress.read, archive_size, true);
    wipe(&settings.password);
    wipe(&password);
    // The archive is made, but a caller must be able to tell that it does
    // not hold everything it was asked to.
    if (code == exit_ok && not_stored > 0)
        code = complain(exit_failure, options.archive + " is not complete: " +
                                          std::to_string(not_stored) +
                                          (not_stored == 1 ? " input" : " inputs") +
                                          " not stored");
    return code;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage_text, stdout);
        return exit_ok;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        zok_cli::say("zok " ZOK_VERSION "\n");
        return exit_ok;
    }
    // Commands are letters in either case, as DOS-era callers write them.
    const std::string command = zok::ascii_lower_copy(argv[1]);
    if (zok_cli::is_read_command(argv[1])) return zok_cli::run_read_command(argc, argv);
    if (command == "d") return zok_cli::run_delete(argc, argv);
    if (command != "a") {
        if (argv[1][0] == '-') return usage(std::string("unknown option ") + argv[1]);
        return usage(std::string("unknown command ") + argv[1] +
                           "; the commands are a, d, t, l, x and cw");
    }
    return run_add(argc, argv);
}
