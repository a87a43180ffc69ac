// convert.cpp - converting one archive: extract into a temporary directory,
// convert nested archives, run the DEL, ADD and SCAN steps, carry the
// comment, pack, check the ratio, test, replace the old archive.
//
// Each step is a program run from an argument vector or a built-in command,
// never a shell, so names of archives and of the files inside them are
// only ever data. Programs are looked up along the absolute directories of
// PATH only (after the converter's own folder, where zok is installed): the
// current directory during a conversion is the temporary one, full of files
// that came out of the archive, and none of them may be taken for the
// archiver.
//
// Archivers read some characters of a name as a pattern: given
// "[o]ther.zip", an extractor finds other.zip. When a path holds any of
// them, the archivers are handed plain names instead: links in a folder of
// their own beside the conversion folder, and the new archive is packed
// under a temporary name and renamed into place. What the archivers write
// is kept, not shown, and goes into the log when their step fails.
#include "converter/convert.h"

#include <cstdio>

#include "converter/comment.h"
#include "archive/ascii.h"
#include "platform/dir.h"
#include "platform/dos_commands.h"
#include "platform/file.h"
#include "platform/file_time.h"
#include "platform/path.h"
#include "platform/program_end.h"
#include "platform/run.h"

namespace zokconv {

namespace {

constexpr size_t longest_command = 127;
constexpr size_t longest_interpreter_command = 123;
constexpr char temp_prefix[] = "$TMP$_";
// What some archiver takes for a pattern or an escape in a name.
constexpr char pattern_characters[] = "*?[]\\";
// The names inside the folder of plain names.
constexpr char plain_archive[] = "ARCHIVE";
constexpr char plain_directory[] = "DIR";

std::string mask_or_all(const char* mask) { return mask[0] ? mask : "*.*"; }

struct Entry {
    bool found = false;
    uint64_t size = 0;
    platform::FileTime time;
};

Entry look_up(const std::string& path) {
    Entry e;
    platform::FileInfo info;
    if (platform::file_info(path.c_str(), &info) != platform::IoStatus::ok) return e;
    e.found = true;
    e.size = info.size;
    platform::file_modification_time(path.c_str(), &e.time);
    return e;
}

// The text after the first word of command, blanks skipped.
std::string argument_text(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool quoted = false;
    while (i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
        if (text[i] == '"') quoted = !quoted;
        ++i;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return text.substr(i);
}

// A built-in command as the command interpreter would have been given it:
// -1 when it is too long or not one the layer knows.
int run_shell_command(const std::string& command) {
    if (command.size() > longest_interpreter_command) return -1;
    return platform::run_dos_command(command);
}

// A request to end (a signal) stops the conversion after the step under
// way, which is tidied up as after a failure; the program then ends.
bool stop_requested() { return platform::pending_deferred_signal() != platform::Signal::none; }

bool holds_pattern(const std::string& path) {
    return path.find_first_of(pattern_characters) != std::string::npos;
}

// Plain names for the archivers: a folder "$TMP$_..." beside the conversion
// folder holding a link to the old archive and one to its directory.
struct PlainNames {
    std::string folder; // empty: the real names are given
    std::string archive_name;
};

bool make_plain_names(const std::string& path, const char* type_name, PlainNames* names) {
    if (!make_unique_name("$TMP$_XXXXXX", &names->folder) ||
        platform::make_directory(names->folder.c_str()) != platform::IoStatus::ok)
        return false;
    names->archive_name = std::string(plain_archive) + "." + type_name;
    std::string directory = platform::path_folder(path);
    return platform::make_symbolic_link(path.c_str(),
                                        (names->folder + "/" + names->archive_name).c_str()) ==
               platform::IoStatus::ok &&
           platform::make_symbolic_link(directory.c_str(),
                                        (names->folder + "/" + plain_directory).c_str()) ==
               platform::IoStatus::ok;
}

// The name an archiver is given for real_path (the old archive, or a file
// in its directory), seen from the folder the conversion started in (up: 0)
// or from the conversion folder (up: 1).
std::string archiver_name(const PlainNames& names, const std::string& real_path,
                          const std::string& old_path, int up) {
    if (names.folder.empty()) return real_path;
    std::string base = (up ? "../" : "") + names.folder + "/";
    if (real_path == old_path) return base + names.archive_name;
    return base + plain_directory + "/" + platform::path_last_part(real_path);
}

void delete_comment_file(Run& run) {
    if (!run.config.comment_file_name.empty())
        platform::file_delete(run.config.comment_file_name.c_str());
}

// Back to the folder the conversion started in, the temporary tree
// removed: result, unless the removal was refused.
StepResult leave_temp(Run& run, const std::string& temp_dir, StepResult result) {
    platform::change_directory("..");
    return remove_temp_tree(run, temp_dir) == StepResult::unsafe_removal ? StepResult::unsafe_removal
                                                                         : result;
}

// A failed step: its message, then what the program wrote, for the log.
void report_step(Run& run, const std::string& text, const platform::ProgramOutput& output) {
    report(run, text);
    write_log_output(run, output.text, output.cut);
}

// Whether path may be deleted: it lies in a temporary tree. When not, the
// refusal is reported and nothing more may be deleted.
bool deletable(Run& run, const std::string& path) {
    if (path.compare(0, sizeof temp_prefix - 1, temp_prefix) == 0) return true;
    report(run, "Cannot delete " + path);
    return false;
}

StepResult remove_tree(Run& run, const std::string& dir) {
    platform::make_directory_writable(dir.c_str());
    std::vector<std::string> names;
    platform::list_directory_no_follow(
        dir.c_str(),
        [](void* c, const char* name) {
            static_cast<std::vector<std::string>*>(c)->push_back(name);
        },
        &names);
    for (const std::string& name : names) {
        std::string path = dir + "/" + name;
        platform::FileInfo info;
        if (platform::file_info(path.c_str(), &info) != platform::IoStatus::ok) continue;
        if (info.is_directory) {
            if (remove_tree(run, path) != StepResult::done) return StepResult::unsafe_removal;
            continue;
        }
        if (!deletable(run, path)) return StepResult::unsafe_removal;
        platform::file_delete(path.c_str());
    }
    if (!deletable(run, dir)) return StepResult::unsafe_removal;
    platform::remove_directory(dir.c_str());
    return StepResult::done;
}

// The re-pack case packs under "$TMP$nnn" in the archive's directory: the
// first number for which no name "$TMP$nnn" with any extension exists.
bool free_base_name(const std::string& archive, std::string* base) {
    const std::string directory = platform::path_folder(archive);
    for (int i = 0; i < 1000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "$TMP$%03d", i);
        std::vector<std::string> taken;
        platform::dos_find(directory, std::string(name) + ".*", true, &taken);
        const std::string candidate = platform::path_beside(archive, name);
        if (taken.empty() && !platform::name_exists(candidate.c_str())) {
            *base = candidate;
            return true;
        }
    }
    return false;
}

// What the packer made of a base name without extension: the name itself,
// or the one file "base.*" that it created with its own extension.
std::string packed_name(const std::string& base) {
    if (platform::name_exists(base.c_str())) return base;
    std::vector<std::string> names;
    platform::dos_find(platform::path_folder(base), platform::path_last_part(base) + ".*", false,
                       &names);
    return names.empty() ? base : platform::path_beside(base, names[0]);
}

// Starts words and waits, with the program search of every step; output as
// for platform::run_program_words. "Cannot execute" is reported here.
StepResult start_program(Run& run, const std::vector<std::string>& words, const std::string& text,
                         platform::ProgramOutput* output) {
    platform::ProgramSearch search;
    search.first_directory = platform::path_folder(run.program_path);
    search.current_directory = false;
    search.relative_path_entries = false;
    int code = words.empty() ? -1 : platform::run_program_words(words, search, output);
    if (code == -1) {
        std::string program = words.empty() ? std::string() : words[0];
        report(run, "Cannot execute " + program + " " + argument_text(text));
        run.exit_code = 1;
        return StepResult::failed;
    }
    if (code != 0) {
        run.exit_code = 1;
        return StepResult::failed;
    }
    return StepResult::done;
}

// The nested run: this program with the configuration and the log of this
// run (never a ZOKCONV.CFG among the extracted files), searching every
// archive below the conversion folder. It is not an outside archiver: no
// DOS limit on its command, and its messages are shown as they come.
StepResult run_nested(Run& run) {
    std::vector<std::string> words{run.program_path, "-c", run.config_path, "-l",
                                   run.log_file_name, "-R", "*.*"};
    return start_program(run, words, run.program_path + " -R *.*", nullptr);
}

} // namespace

bool ratio_too_low(int64_t old_size, int64_t new_size, int ratio) {
    if (old_size < new_size && ratio == 100) return true;
    if (old_size < 1000000) return old_size * ratio / 100 < new_size;
    return (old_size / 100) * ratio / 100 < new_size / 100;
}

StepResult run_program(Run& run, const std::string& command, const std::vector<std::string>& data,
                       platform::ProgramOutput* output) {
    std::string text = command;
    for (const std::string& word : data) text += (text.empty() ? "" : " ") + word;
    if (text.size() > longest_command) {
        report(run, "Cannot execute " + text + " because command string is too long");
        run.exit_code = 1;
        return StepResult::failed;
    }
    std::vector<std::string> words = platform::split_command_words(command);
    words.insert(words.end(), data.begin(), data.end());
    return start_program(run, words, text, output);
}

StepResult remove_temp_tree(Run& run, const std::string& dir) {
    platform::FileInfo info;
    if (platform::file_info(dir.c_str(), &info) != platform::IoStatus::ok) return StepResult::done;
    if (!info.is_directory) {
        // Something put a file or link in its place.
        if (!deletable(run, dir)) return StepResult::unsafe_removal;
        platform::file_delete(dir.c_str());
        return StepResult::done;
    }
    return remove_tree(run, dir);
}

namespace {

// The steps of convert_archive from the extraction on; names are the plain
// names (when used), whose folder the caller removes.
StepResult convert_steps(Run& run, size_t type, const std::string& path, const std::string& new_path,
                         Entry old_entry, const std::string& temp_dir, const PlainNames& names) {
    const Config& config = run.config;
    const ArchiverType& source = config.types[type];
    const ArchiverType& target = config.types[0];
    const bool repack = zok::equal_ignoring_ascii_case(new_path, path);
    const bool plain = names.folder.empty();
    platform::ProgramOutput output;

    if (run_program(run, source.extract_command,
                    {archiver_name(names, path, path, 1), mask_or_all(source.mask)}, &output) !=
        StepResult::done) {
        report_step(run, "An error occured while extracting from " + path, output);
        return leave_temp(run, temp_dir, StepResult::failed);
    }
    if (stop_requested()) return leave_temp(run, temp_dir, StepResult::failed);

    if (run.options.convert_nested) {
        screen(run, "\nSearching nested archives");
        if (run_nested(run) != StepResult::done) {
            report(run, "Errors when searching nested archives in " + path);
            return leave_temp(run, temp_dir, StepResult::failed);
        }
        screen(run, "\nSearch done\n");
    }
    if (stop_requested()) return leave_temp(run, temp_dir, StepResult::failed);

    StringList* lists[2] = {&run.config.del_list, &run.config.add_list};
    const char* verbs[2] = {"DEL ", "COPY "};
    for (int k = 0; k < 2; ++k) {
        list_rewind(lists[k]);
        while (const char* entry = list_next(lists[k])) {
            std::string command = std::string(verbs[k]) + entry;
            screen(run, "\nExecuting " + command + " ");
            run_shell_command(command);
            screen(run, "\n");
        }
    }

    list_rewind(&run.config.scan_list);
    while (const char* entry = list_next(&run.config.scan_list)) {
        std::string scan = entry;
        screen(run, "\nExecuting " + scan + " ");
        if (run_program(run, scan, {}, &output) != StepResult::done) {
            screen(run, " - error: non-zero exit code");
            write_log(run, "Executing " + scan + " - error: non-zero exit code\n");
            write_log_output(run, output.text, output.cut);
            list_rewind(&run.config.scan_list);
            return leave_temp(run, temp_dir, StepResult::failed);
        }
        screen(run, "\n");
    }
    if (stop_requested()) return leave_temp(run, temp_dir, StepResult::failed);

    extract_comment(run, archiver_name(names, path, path, 1), type);

    // The re-pack case, and names an archiver could read as patterns, pack
    // under a free temporary name in the archive's directory first.
    const bool temporary_name = repack || !plain;
    std::string new_archive = new_path;
    bool have_name = true;
    if (temporary_name) have_name = free_base_name(path, &new_archive);
    StepResult packed = StepResult::failed;
    if (have_name)
        packed = run_program(run, target.pack_command,
                             {archiver_name(names, new_archive, path, 1), mask_or_all(target.mask)},
                             &output);
    else
        run.exit_code = 1;
    if (packed != StepResult::done) {
        report_step(run, "An error occured while adding to " + new_path, output);
        delete_comment_file(run);
        if (leave_temp(run, temp_dir, StepResult::failed) == StepResult::unsafe_removal)
            return StepResult::unsafe_removal;
        if (have_name) platform::file_delete(temporary_name ? packed_name(new_archive).c_str()
                                                            : new_archive.c_str());
        return StepResult::failed;
    }
    delete_comment_file(run);
    if (leave_temp(run, temp_dir, StepResult::done) == StepResult::unsafe_removal)
        return StepResult::unsafe_removal;
    if (temporary_name) new_archive = packed_name(new_archive);
    if (stop_requested()) {
        platform::file_delete(new_archive.c_str());
        return StepResult::failed;
    }
    // The name messages give the new archive: in the re-pack case the
    // temporary one, else the name it is going to have.
    const std::string shown = repack ? new_archive : new_path;

    Entry now_old = look_up(path);
    if (now_old.found) old_entry.size = now_old.size;
    Entry new_entry = look_up(new_archive);
    if (config.repack_ratio < 1000 && now_old.found && new_entry.found &&
        ratio_too_low(int64_t(now_old.size), int64_t(new_entry.size), config.repack_ratio)) {
        std::string text = shown + " compression ratio is too low\n" + path + " not converted";
        report(run, text);
        platform::file_delete(new_archive.c_str());
        return StepResult::kept;
    }

    if (!target.test_command.empty() &&
        run_program(run, target.test_command,
                    {archiver_name(names, new_archive, path, 0), mask_or_all(target.mask)},
                    &output) != StepResult::done) {
        report_step(run, "Errors in " + shown, output);
        platform::file_delete(new_archive.c_str());
        return StepResult::failed;
    }
    if (stop_requested()) {
        platform::file_delete(new_archive.c_str());
        return StepResult::failed;
    }

    std::string delete_path = path;
    if (repack) {
        std::string parking;
        if (!make_unique_name(platform::path_beside(path, "$TMP$XXXXXX"), &parking) ||
            platform::file_rename(path.c_str(), parking.c_str()) != platform::IoStatus::ok) {
            report(run, "Cannot rename " + path + " to " + (parking.empty() ? "$TMP$XXXXXX" : parking));
            run.exit_code = 1;
            platform::file_delete(new_archive.c_str());
            return StepResult::failed;
        }
        size_t dot = platform::path_extension_dot(path);
        std::string old_base = dot == std::string::npos ? path : path.substr(0, dot);
        std::string old_with_star = old_base + ".*";
        size_t new_dot = platform::path_extension_dot(new_archive);
        std::string base = new_archive.substr(0, new_dot == std::string::npos ? new_archive.size()
                                                                              : new_dot);
        bool renamed;
        std::string placed;
        if (plain) {
            std::string templ = platform::path_last_part(old_with_star);
            screen(run, "\nExecuting REN " + base + ".* " + templ + " ");
            renamed = platform::dos_rename(base + ".*", templ) == 0;
            const std::string new_name = platform::path_last_part(new_archive);
            placed = platform::path_beside(new_archive, platform::dos_apply_template(templ, new_name));
        } else {
            // A DOS template would read '?' and '*' of the old name.
            placed = old_base + (new_dot == std::string::npos ? "" : new_archive.substr(new_dot));
            renamed = !platform::name_exists(placed.c_str()) &&
                      platform::file_rename(new_archive.c_str(), placed.c_str()) ==
                          platform::IoStatus::ok;
        }
        if (!renamed) {
            // The old archive goes back under its name; nothing is lost.
            platform::file_rename(parking.c_str(), path.c_str());
            report(run, "Cannot rename " + base + " to " + old_with_star);
            run.exit_code = 1;
            platform::file_delete(new_archive.c_str());
            return StepResult::failed;
        }
        new_archive = placed;
        delete_path = parking;
    } else if (temporary_name) {
        if (platform::name_exists(new_path.c_str())) {
            report(run, new_path + " already exists");
            run.exit_code = 1;
            platform::file_delete(new_archive.c_str());
            return StepResult::failed;
        }
        if (platform::file_rename(new_archive.c_str(), new_path.c_str()) != platform::IoStatus::ok) {
            report(run, "Cannot rename " + new_archive + " to " + new_path);
            run.exit_code = 1;
            platform::file_delete(new_archive.c_str());
            return StepResult::failed;
        }
        new_archive = new_path;
    }

    if (platform::file_delete(delete_path.c_str()) != platform::IoStatus::ok)
        report(run, "Cannot delete " + delete_path);

    if (run.options.keep_archive_time) {
        platform::File f;
        if (platform::file_open_read(new_archive.c_str(), &f) == platform::IoStatus::ok) {
            platform::file_set_modification_time(f, old_entry.time);
            platform::file_close(&f);
        }
    }

    new_entry = look_up(new_archive);
    if (new_entry.found) {
        list_rewind(&run.config.file_list_list);
        while (const char* entry = list_next(&run.config.file_list_list))
            update_file_list(run, entry, path, uint32_t(old_entry.size), uint32_t(new_entry.size));
    }
    return StepResult::done;
}

} // namespace

StepResult convert_archive(Run& run, size_t type, const std::string& path) {
    Entry old_entry = look_up(path);
    if (!old_entry.found) return StepResult::failed;

    std::string new_path =
        path.substr(0, platform::path_extension_dot(path) + 1) + run.config.types[0].name;
    screen(run, "\n\nConverting " + path + "\n");

    const bool repack = zok::equal_ignoring_ascii_case(new_path, path);
    if (!repack && platform::name_exists(new_path.c_str())) {
        report(run, new_path + " already exists");
        run.exit_code = 1;
        return StepResult::failed;
    }

    std::string temp_dir;
    PlainNames names;
    bool made = make_unique_name("$TMP$_XXXXXX", &temp_dir) &&
                platform::make_directory(temp_dir.c_str()) == platform::IoStatus::ok;
    std::string failed = temp_dir.empty() ? "$TMP$_XXXXXX" : temp_dir;
    if (made && (holds_pattern(path) || holds_pattern(new_path)) &&
        !make_plain_names(path, run.config.types[type].name, &names)) {
        failed = names.folder.empty() ? "$TMP$_XXXXXX" : names.folder;
        made = false;
    }
    if (made && platform::change_directory(temp_dir.c_str()) != platform::IoStatus::ok) {
        failed = temp_dir;
        made = false;
    }
    StepResult result = StepResult::failed;
    if (made) {
        result = convert_steps(run, type, path, new_path, old_entry, temp_dir, names);
    } else {
        if (!temp_dir.empty() && remove_temp_tree(run, temp_dir) == StepResult::unsafe_removal)
            return StepResult::unsafe_removal;
        report(run, "Cannot create directory " + failed);
        run.exit_code = 1;
    }
    if (result == StepResult::unsafe_removal) return result;
    // Every step ends in the folder the conversion started in.
    if (!names.folder.empty() && remove_temp_tree(run, names.folder) == StepResult::unsafe_removal)
        return StepResult::unsafe_removal;
    return result;
}

StepResult convert_file(Run& run, const std::string& path) {
    size_t dot = platform::path_extension_dot(path);
    if (dot == std::string::npos) return StepResult::skipped;
    std::string extension = path.substr(dot + 1);

    size_t chosen = 0;
    for (size_t i = 1; i < run.config.types.size() && chosen == 0; ++i) {
        const ArchiverType& t = run.config.types[i];
        if (!zok::equal_ignoring_ascii_case(extension, t.name)) continue;
        if (t.signature_length == 0) {
            chosen = i;
            break;
        }
        platform::File f;
        if (platform::file_open_read(path.c_str(), &f) != platform::IoStatus::ok) continue;
        uint8_t head[signature_size];
        size_t got = 0, total = 0;
        while (total < t.signature_length &&
               platform::file_read(f, head + total, t.signature_length - total, &got) ==
                   platform::IoStatus::ok &&
               got > 0)
            total += got;
        platform::file_close(&f);
        bool same = total == t.signature_length;
        for (size_t k = 0; k < total && same; ++k) same = head[k] == t.signature[k];
        if (same) chosen = i;
    }
    if (chosen == 0) return StepResult::skipped;

    std::string remembered;
    platform::current_directory(&remembered);
    StepResult result = convert_archive(run, chosen, path);
    if (result == StepResult::unsafe_removal) return result;
    if (result == StepResult::failed) {
        report(run, "Archive " + path + " is not converted");
        if (run.config.abort_on_error) result = StepResult::abort_run;
    }
    if (!remembered.empty()) platform::change_directory(remembered.c_str());
    return result;
}

} // namespace zokconv
