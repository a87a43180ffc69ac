// read_commands.cpp - zok cw, t and x: the commands that read entries.
//
// They read archives with the same reader, checks and decompressor as the
// self-extractors (archive/reader.h), so what `zok t` accepts is what a
// self-extractor can unpack: plain and self-extracting archives, volume
// sets from their first volume on, solid and enciphered ones. The input is
// untrusted: a header that fails its check ends the walk as a broken
// archive, entry data is read only within the sizes its header gives, and
// `zok x` refuses names that would land outside the destination.
//
// `zok x` overwrites only what the user allows (-o always, -n never, else a
// question when standard input is a terminal, never otherwise), and an
// existing name is replaced, never written through: a link standing there
// is removed, not followed. The file being written is registered with the
// end of the program, so a failure, Ctrl-C or a kill never leaves half a
// file behind.
#include "tools/zok/read_commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/ascii.h"
#include "archive/dos_name.h"
#include "archive/entry_reader.h"
#include "extract/entry_output.h"
#include "platform/console.h"
#include "platform/dos_commands.h"
#include "platform/file.h"
#include "platform/name_case.h"
#include "platform/program_end.h"
#include "platform/status_line.h"
#include "tools/zok/archive_in.h"
#include "tools/zok/comment_text.h"
#include "tools/zok/listing.h"
#include "tools/zok/password.h"
#include "tools/zok/progress.h"
#include "tools/zok/report.h"
#include "tools/zok/selection.h"

namespace zok_cli {

namespace {

// "1 entry", "2 entries".
std::string count_of_entries(int n) {
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

enum class Mode { test, extract };
enum class Overwrite { ask, always, never };

struct ReadOptions {
    std::string archive;
    std::string destination;
    std::vector<std::string> masks;
    Overwrite overwrite = Overwrite::ask;
    bool ask_password = false;
    std::string password_file;
    bool quiet = false;  // -q: nothing on success, no progress on the terminal
};

struct Run {
    Mode mode = Mode::test;
    ReadOptions options;
    ArchiveIn a;
    std::string password;
    bool have_password = false;
    bool overwrite_all = false;
    Selection selection;  // of the names and masks given
    int failures = 0;
    int count = 0;
    int kept = 0;  // existing files left as they were (-n, or No)
    bool password_blamed = false;  // the hint at a wrong password was given
    bool authenticity_failed = false;
    size_t authenticity_shown = 0;
    // Where x extracts to, open for the run.
    zok::extract::Destination destination;
    // Their times and modes go back on at the end, once they are filled.
    zok::extract::MadeDirectories directories;
    Progress progress;
    uint64_t packed_in = 0;     // of the entries asked for
    uint64_t unpacked_out = 0;
};

// Why an entry cannot be unpacked, or null.
const char* unsupported(const Run& run, const zok::FileHeader& h) {
    if (!zok::entry_method_known(h)) return "unknown method";
    if (h.unpacked_size > 0x7FFFFFFFu) return "too large for the format (2 GiB or more)";
    if (zok::entry_is_enciphered(h) && !run.have_password)
        return "enciphered; give the password with -p or --password-file";
    return nullptr;
}

// The authenticity of the volumes opened since the last call, one line each
// (with -q only the failures).
void show_new_authenticity(Run& run) {
    for (; run.authenticity_shown < run.a.authenticity.size(); ++run.authenticity_shown) {
        const VolumeAuthenticity& v = run.a.authenticity[run.authenticity_shown];
        const bool failed = v.result.outcome == zok::AuthenticityOutcome::failed ||
                            v.result.outcome == zok::AuthenticityOutcome::bad_header;
        run.authenticity_failed = run.authenticity_failed || failed;
        if (run.options.quiet && !failed) continue;
        std::string line = authenticity_summary(v, run.authenticity_shown > 0);
        say("%s\n", line.c_str());
    }
}

// The line of an entry: its name in a column of 60 characters (a name in
// UTF-8 takes more bytes than characters), then what came of it. With -q
// only what failed is shown.
void say_result(const Run& run, const std::string& name, const char* result, bool failed) {
    if (run.options.quiet && !failed) return;
    size_t characters = 0;
    for (char c : name) characters += (uint8_t(c) & 0xC0) != 0x80;
    const std::string padding(characters < 60 ? 60 - characters : 0, ' ');
    say("%s%s %s\n", name.c_str(), padding.c_str(), result);
}

// What to do with a name that exists: keep is the user's choice, not_asked
// means nobody was there to ask.
enum class Answer { overwrite, keep, not_asked, quit };

Answer ask_overwrite(Run& run, const std::string& name) {
    if (run.options.overwrite == Overwrite::always || run.overwrite_all) return Answer::overwrite;
    if (run.options.overwrite == Overwrite::never) return Answer::keep;
    if (!platform::console_input_is_terminal()) return Answer::not_asked;
    // The question and the key's echo go through the console, which ends a
    // line they leave open when the program ends (Ctrl-C at the question).
    platform::status_line_clear();
    std::fflush(stdout);
    platform::console_print((name + " already exists. Overwrite: Yes/No/All/Quit ").c_str());
    Answer answer;
    for (;;) {
        int key = platform::console_key(true);
        if (key == 'A' || key == 'a') {
            run.overwrite_all = true;
            answer = Answer::overwrite;
        } else if (key == 'Y' || key == 'y') {
            answer = Answer::overwrite;
        } else if (key == 'N' || key == 'n') {
            answer = Answer::keep;
        } else if (key == 'Q' || key == 'q' || key == platform::key_end_of_input) {
            // End of input can never answer: it stops the run like Quit.
            answer = Answer::quit;
        } else {
            continue;  // the next key; the question is not repeated
        }
        platform::console_print("\n");
        return answer;
    }
}

// The output of one entry being extracted.
struct Output {
    // The progress of the run: the archive's bytes behind the stream's
    // position count as done.
    Progress* progress = nullptr;
    const ArchiveIn* archive = nullptr;
    const zok::EntryStream* stream = nullptr;
    uint64_t produced = 0;
    zok::extract::EntryOutput file;
    std::string path;      // as shown: the destination and the name
    std::string relative;  // the name beneath the destination
    platform::IoStatus write_status = platform::IoStatus::ok;
};

// The sink of an entry's data; false stops the reading (a failed write).
bool write_output(void* context, const uint8_t* data, size_t count) {
    Output* out = static_cast<Output*>(context);
    out->produced += count;
    progress_set(out->progress, out->archive->bytes_before + out->stream->position);
    if (!zok::extract::output_is_open(out->file)) return true;
    size_t written = 0;
    platform::IoStatus status = platform::file_write(out->file.file, data, count, &written);
    if (status == platform::IoStatus::ok && written == count) return true;
    out->write_status = status == platform::IoStatus::ok ? platform::IoStatus::disk_full : status;
    return false;
}

// Ends the run: the output being written goes, the message is shown.
int fail_run(Run& run, Output* out, const std::string& message) {
    if (out) zok::extract::abandon_output(&out->file);
    close_archive_in(&run.a);
    return complain(exit_failure, message);
}

// An entry that could not be made: the reason is shown and counted. A link
// on the way is named as the reason the entry is not extracted.
void not_made(Run& run, const std::string& name, const char* what, platform::IoStatus status) {
    if (status == platform::IoStatus::link_in_path)
        say("%s: not extracted: %s\n", name.c_str(), platform::io_status_text(status));
    else
        say("%s: %s: %s\n", name.c_str(), what, platform::io_status_text(status));
    ++run.failures;
}

// Creates the output of an entry. False: not written (the reason is shown
// and counted unless the user chose so).
bool open_output(Run& run, const zok::FileHeader& h, const std::string& name, Output* out,
                 bool* quit) {
    using zok::extract::Existing;
    const uint8_t attributes = uint8_t(h.attributes & zok::dos_attr_read_only);
    const char* relative = out->relative.c_str();
    platform::IoStatus status = zok::extract::open_output(&out->file, run.destination, relative,
                                                          attributes, h, Existing::fail, true);
    if (status == platform::IoStatus::exists) {
        switch (ask_overwrite(run, name)) {
        case Answer::overwrite:
            status = zok::extract::open_output(&out->file, run.destination, relative, attributes,
                                               h, Existing::replace, true);
            break;
        case Answer::keep:
            if (!run.options.quiet) say("%s: exists, kept\n", name.c_str());
            ++run.kept;
            return false;
        case Answer::not_asked:
            say("%s: exists, not overwritten (-o overwrites)\n", name.c_str());
            ++run.failures;
            return false;
        case Answer::quit:
            *quit = true;
            return false;
        }
    }
    if (status != platform::IoStatus::ok) {
        not_made(run, name, "cannot create", status);
        return false;
    }
    return true;
}

// A directory entry: made (with its parents) unless it exists as one.
void make_directory_entry(Run& run, const zok::FileHeader& h, const std::string& relative,
                          const std::string& name) {
    bool made = false;
    platform::IoStatus status =
        zok::extract::make_entry_directory(run.destination, relative.c_str(), h, &run.directories, &made);
    if (status != platform::IoStatus::ok) {
        not_made(run, name, "cannot create directory", status);
        return;
    }
    say_result(run, name, "OK", false);
}

// The bytes of the archive's files: its first volume and the volumes that
// follow it by name beside it (a plain archive has none).
uint64_t archive_bytes(const ArchiveIn& a) {
    uint64_t total = a.reader.volume_size;
    std::vector<char> name(a.path.begin(), a.path.end());
    name.resize(name.size() + 8, '\0');
    char found[4096];
    platform::FileInfo info;
    while (zok::next_volume_name(name.data(), name.size()) &&
           platform::resolve_name_ignoring_case(name.data(), found, sizeof found) &&
           platform::file_info(found, &info) == platform::IoStatus::ok && info.is_regular)
        total += info.size;
    return total;
}

int walk(Run& run) {
    zok::ArchiveReader& r = run.a.reader;
    progress_start(&run.progress, !run.options.quiet, archive_bytes(run.a));
    const bool solid = (r.main.head.block_flags & zok::main_is_solid) != 0;
    const bool extracting = run.mode == Mode::extract;

    std::string comment;
    if (read_comment(run.a, &comment) == CommentResult::broken) {
        say("comment: CRC FAILED\n");
        ++run.failures;
    }
    show_new_authenticity(run);

    for (;;) {
        run.a.changed_volume = false;
        zok::ReadStatus status = zok::next_entry(r);
        show_new_authenticity(run);
        if (status == zok::ReadStatus::end) break;
        if (status != zok::ReadStatus::ok) return fail_run(run, nullptr, read_status_text(run.a, status));
        // The rest of an entry whose first part was passed over.
        if (run.a.changed_volume) continue;
        const zok::FileHeader h = r.entry;
        if (zok::entry_is_label(h)) continue;

        char shown[zok::file_name_kept * 3 + 1];
        std::string name = zok::dos_name_to_display(r.name, platform::console_output_is_terminal(),
                                                    shown, sizeof shown)
                               ? shown
                               : "?";
        char converted[zok::file_name_kept * 3 + 1];
        const bool converted_ok = zok::dos_name_to_path(r.name, converted, sizeof converted);
        // An entry that is not asked for is still unpacked in a solid
        // archive, since the entries behind it continue its stream.
        bool quiet = !selected(&run.selection, entry_name_of(r.name));
        if (quiet && !zok::entry_feeds_solid_stream(r)) continue;
        if (!quiet) ++run.count;

        Output out;
        if (extracting && !quiet) {
            if (zok::dos_name_is_unsafe(r.name) || !converted_ok) {
                say("%s: unsafe name, not extracted\n", name.c_str());
                ++run.failures;
                if (!solid) continue;
                quiet = true;
            } else {
                out.relative = converted;
                out.path = run.options.destination.empty()
                               ? std::string(converted)
                               : run.options.destination + "/" + converted;
            }
        }
        if (zok::entry_is_directory(h)) {
            if (!out.path.empty()) make_directory_entry(run, h, out.relative, name);
            else if (!quiet) say_result(run, name, "OK", false);
            continue;
        }
        if (const char* reason = unsupported(run, h)) {
            if (!quiet) {
                say("%s: %s\n", name.c_str(), reason);
                ++run.failures;
            }
            continue;
        }
        if (!out.path.empty()) {
            bool quit = false;
            if (!open_output(run, h, name, &out, &quit)) {
                if (quit) {
                    close_archive_in(&run.a);
                    return exit_failure;
                }
                // A solid stream still has to pass through this entry.
                if (!solid) continue;
                quiet = true;
            }
        }

        zok::EntryReading how;
        how.cipher = &run.a.cipher;
        how.password = run.password.c_str();
        how.password_length = run.password.size();
        how.sink = write_output;
        how.context = &out;
        zok::EntryStream s;
        out.progress = &run.progress;
        out.archive = &run.a;
        out.stream = &s;
        const uint64_t packed_from = run.a.bytes_before + r.data_start;
        if (!quiet) progress_name(&run.progress, name);
        zok::EntryOutcome outcome = zok::read_entry(r, *run.a.work, how, &s);
        show_new_authenticity(run);
        if (!quiet) {
            run.packed_in += run.a.bytes_before + s.position - packed_from;
            run.unpacked_out += out.produced;
        }
        if (outcome.status != zok::ReadStatus::ok)
            return fail_run(run, &out, read_status_text(run.a, outcome.status));
        if (outcome.stopped)
            return fail_run(run, &out,
                            "cannot write " + out.path + ": " + platform::io_status_text(out.write_status));

        // After a volume change the header in effect is the last part's.
        const bool ok = outcome.crc_ok;
        if (zok::extract::output_is_open(out.file)) {
            if (ok) zok::extract::close_output(&out.file, r.entry);
            else zok::extract::abandon_output(&out.file);
        }
        if (quiet) continue;
        say_result(run, name, ok ? "OK" : "CRC FAILED", !ok);
        if (ok) continue;
        ++run.failures;
        // A wrong password gives nothing but a failed check: the likeliest
        // cause is named, once.
        if (zok::entry_is_enciphered(h) && !run.password_blamed) {
            warn(name + ": CRC failed: wrong password?");
            run.password_blamed = true;
        }
    }
    close_archive_in(&run.a);
    progress_finish(&run.progress, uint64_t(run.count), run.packed_in, run.unpacked_out, false);
    const std::vector<std::string> missing = selection_misses(run.selection);
    if (run.failures) say("%d of %d entries failed\n", run.failures, run.count);
    for (const std::string& message : missing) warn(message);
    if (run.failures || !missing.empty()) return exit_failure;
    if (run.mode == Mode::test && run.authenticity_failed) {
        say("%s OK, but the authenticity check FAILED\n", count_of_entries(run.count).c_str());
        return exit_failure;
    }
    if (run.options.quiet) return exit_ok;
    if (run.kept)
        say("%s OK, %d existing %s kept\n", count_of_entries(run.count - run.kept).c_str(),
            run.kept, run.kept == 1 ? "file" : "files");
    else
        say("%s OK\n", count_of_entries(run.count).c_str());
    return exit_ok;
}

// Writes the archive comment into file ("-": standard output): its bytes
// exactly, as the converter needs them, or for people (-u).
int write_comment(const std::string& archive_name, const std::string& file, bool for_people) {
    ArchiveIn a;
    std::string why;
    if (!open_archive_in(archive_name, &a, &why)) return complain(exit_failure, why);
    std::string comment;
    CommentResult result = read_comment(a, &comment);
    close_archive_in(&a);
    if (result == CommentResult::broken)
        return complain(exit_failure, archive_name + ": the comment fails its check");
    // A terminal is shown the comment as people read it, its control bytes
    // as glyphs and its last line ended: raw bytes from an archive could
    // be escape sequences that change the terminal.
    const bool terminal = file == "-" && platform::console_output_is_terminal();
    if (for_people || terminal) comment = comment_for_people(comment, terminal);
    if (terminal && !comment.empty() && comment.back() != '\n') comment += '\n';
    if (file == "-") {
        if (std::fwrite(comment.data(), 1, comment.size(), stdout) != comment.size() ||
            std::fflush(stdout) != 0)
            return complain(exit_failure, "cannot write the comment to standard output");
        return exit_ok;
    }
    platform::File out;
    platform::IoStatus status = platform::file_create(file.c_str(), 0, &out);
    if (status != platform::IoStatus::ok)
        return complain(exit_failure, "cannot create " + file + ": " + platform::io_status_text(status));
    size_t written = 0;
    status = platform::file_write(out, comment.data(), comment.size(), &written);
    platform::file_close(&out);
    if (status != platform::IoStatus::ok || written != comment.size()) {
        platform::file_delete(file.c_str());
        return complain(exit_failure, "cannot write " + file);
    }
    return exit_ok;
}

// Parses the words after t, l or x. Returns exit_ok or a usage error's code.
int parse_read_options(const std::string& command, int argc, char** argv, ReadOptions* o) {
    std::vector<std::string> words;
    bool options_done = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            words.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "-p") {
            // l reads no entry data, so it needs no password; it takes the
            // options all the same, so that one command line serves t, l and x.
            o->ask_password = true;
        } else if (arg == "--password-file") {
            if (i + 1 >= argc) return usage("option " + arg + " needs a file name");
            o->password_file = argv[++i];
        } else if (command != "l" && arg == "-q") {
            o->quiet = true;
        } else if (command == "x" && (arg == "-o" || arg == "-n")) {
            Overwrite wanted = arg == "-o" ? Overwrite::always : Overwrite::never;
            if (o->overwrite != Overwrite::ask && o->overwrite != wanted)
                return usage("-o and -n contradict each other; use one");
            o->overwrite = wanted;
        } else {
            return usage("unknown option " + arg);
        }
    }
    if (o->ask_password && !o->password_file.empty())
        return usage("-p and --password-file both give the password; use one");
    if (words.empty()) return usage("no archive name given");
    o->archive = words[0];
    for (size_t i = 1; i < words.size(); ++i) {
        // In x, the first word after the archive is the destination unless
        // it is a mask; the words after it are names and masks.
        if (command == "x" && i == 1 && !platform::has_wildcards(words[i]))
            o->destination = words[i];
        else
            o->masks.push_back(words[i]);
    }
    while (o->destination.size() > 1 && o->destination.back() == '/') o->destination.pop_back();
    if (const std::string* word = word_not_selecting(o->masks))
        return usage(*word + ": wildcards stand in the last part of a mask only");
    return exit_ok;
}

} // namespace

bool is_read_command(const char* word) {
    std::string w = zok::ascii_lower_copy(word);
    return w == "cw" || w == "t" || w == "l" || w == "x";
}

int run_read_command(int argc, char** argv) {
    std::string command = zok::ascii_lower_copy(argv[1]);
    if (command == "cw") {
        std::vector<std::string> words;
        bool for_people = false;
        for (int i = 2; i < argc; ++i) {
            std::string arg = argv[i];
            // "-c-" (no confirmation) is what DOS-era callers pass; there is
            // nothing to confirm here.
            if (arg.size() >= 2 && arg[0] == '-' && zok::ascii_lower(arg[1]) == 'c' &&
                (arg.size() == 2 || (arg.size() == 3 && (arg[2] == '-' || arg[2] == '+'))))
                continue;
            if (arg == "-u") {
                for_people = true;
                continue;
            }
            if (arg.size() >= 2 && arg[0] == '-') return usage("unknown option " + arg);
            words.push_back(arg);
        }
        if (words.size() != 2) return usage("usage: zok cw [-c-] [-u] ARCHIVE FILE");
        return write_comment(words[0], words[1], for_people);
    }

    Run run;
    int code = parse_read_options(command, argc, argv, &run.options);
    if (code != exit_ok) return code;
    if (command == "l") return list_archive(run.options.archive, run.options.masks);
    run.mode = command == "x" ? Mode::extract : Mode::test;

    std::string message;
    if (run.options.ask_password && !ask_password_to_read(&run.password, &message))
        return complain(exit_failure, message);
    if (!run.options.password_file.empty() &&
        !read_password_file(run.options.password_file, &run.password, &message))
        return complain(exit_failure, message);
    run.have_password = run.options.ask_password || !run.options.password_file.empty();

    if (run.mode == Mode::extract && !run.options.destination.empty()) {
        const std::string& d = run.options.destination;
        platform::FileInfo info;
        if (platform::file_info(d.c_str(), &info) != platform::IoStatus::ok) {
            platform::make_parent_directories(d.c_str());
            if (platform::make_directory(d.c_str()) != platform::IoStatus::ok)
                return complain(exit_failure, "cannot create " + d);
        }
    }
    if (run.mode == Mode::extract) {
        // As the user names it: a link to a folder is followed.
        platform::IoStatus status =
            zok::extract::open_destination(&run.destination, run.options.destination.c_str());
        if (status != platform::IoStatus::ok)
            return complain(exit_failure, "cannot open " + run.options.destination + ": " +
                                              platform::io_status_text(status));
    }
    std::string why;
    if (!open_archive_in(run.options.archive, &run.a, &why)) return complain(exit_failure, why);
    // A name picks the entries that have it in its letter case when there
    // are any, so every name must be known before the first entry is read.
    run.selection = make_selection(run.options.masks, selection_has_names(run.options.masks)
                                                          ? read_entry_names(run.options.archive)
                                                          : std::vector<std::string>());
    code = walk(run);
    zok::extract::finish_made_directories(&run.directories);
    zok::extract::close_destination(&run.destination);
    for (char& c : run.password) c = '\0';
    return code;
}

} // namespace zok_cli
