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
// their own beside the conversion folder. What the archivers write is
// kept, not shown, and goes into the log when their step fails.
//
// Several runs may share the folders: workers of one run (-j), shards of a
// collection on one machine or over a network file system. So every
// temporary folder and file is taken by making it (mkdir, O_EXCL; the next
// name when another run has it), and the new archive is packed in a folder
// of this conversion's own beside the old one, then moved to its name only
// when nothing has that name (a rename that never replaces): two archives
// that would become the same new one never overwrite each other, and the
// re-pack case parks the old archive in that folder while the new one
// takes its name.
//
// An archive below the folder the run started in is handed to the
// archivers by a path relative to it, so the names of nested archives,
// which lie in a temporary folder of each level above, do not grow with
// every level until a command line is too long.
#include "converter/convert.h"

#include "converter/comment.h"
#include "archive/ascii.h"
#include "platform/dir.h"
#include "platform/disk_space.h"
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
constexpr char temp_template[] = "$TMP$_XXXXXX";
// What some archiver takes for a pattern or an escape in a name (on Windows
// '\\' separates folders, and archivers there take it as one).
constexpr const char* pattern_characters = platform::windows_paths ? "*?[]" : "*?[]\\";
// The names inside the folder of plain names.
constexpr char plain_archive[] = "ARCHIVE";
constexpr char plain_directory[] = "DIR";
// The old archive's name in the pack folder while the new one takes its
// place (the re-pack case).
constexpr char parked_name[] = "PARKED";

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

bool begins_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// folder with a trailing separator, for tests of what lies below it.
std::string folder_prefix(const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// Plain names for the archivers: a folder "$TMP$_..." beside the conversion
// folder holding a link to the old archive and one to its directory.
struct PlainNames {
    std::string folder; // empty: the real names are given
    std::string archive_name;
};

bool make_plain_names(const std::string& path, const char* type_name, PlainNames* names) {
    if (!make_unique_directory(temp_template, &names->folder)) return false;
    names->archive_name = std::string(plain_archive) + "." + type_name;
    std::string directory = platform::path_folder(path);
    return platform::make_symbolic_link(path.c_str(),
                                        (names->folder + "/" + names->archive_name).c_str()) ==
               platform::IoStatus::ok &&
           platform::make_symbolic_link(directory.c_str(),
                                        (names->folder + "/" + plain_directory).c_str()) ==
               platform::IoStatus::ok;
}

// The name an archiver is given for real_path (the old archive, or a path
// below its directory), seen from the folder the conversion started in
// (up: 0) or from the conversion folder (up: 1).
std::string archiver_name(const Run& run, const PlainNames& names, const std::string& real_path,
                          const std::string& old_path, int up) {
    const std::string up_text = up ? "../" : "./";
    if (!names.folder.empty()) {
        std::string base = up_text + names.folder + "/";
        if (real_path == old_path) return base + names.archive_name;
        const std::string below = folder_prefix(platform::path_folder(old_path));
        return base + plain_directory + "/" + real_path.substr(below.size());
    }
    // "/" is the root, and also what an unknown start folder gives: neither
    // shortens a path.
    const std::string start = folder_prefix(run.start_folder);
    if (start != "/" && begins_with(real_path, start))
        return up_text + real_path.substr(start.size());
    return real_path;
}

// Back to the folder the conversion started in, the temporary tree
// removed: result, unless the removal was refused.
StepResult leave_temp(Run& run, const std::string& temp_dir, StepResult result) {
    platform::change_directory("..");
    return remove_temp_tree(run, temp_dir) == StepResult::unsafe_removal ? StepResult::unsafe_removal
                                                                         : result;
}

// The pack folder removed: result, unless the removal was refused.
StepResult without_pack_folder(Run& run, const std::string& pack_dir, StepResult result) {
    return remove_temp_tree(run, pack_dir) == StepResult::unsafe_removal ? StepResult::unsafe_removal
                                                                         : result;
}

// A failed step: its message, and what the program wrote below it, as one
// entry of the log.
void report_step(Run& run, const std::string& text, const platform::ProgramOutput& output) {
    screen(run, "\n" + text);
    write_log(run, text + "\n" + program_output_lines(output.text, output.cut));
}

// Whether path may be deleted: it lies in the temporary tree root, whose
// last part begins with "$TMP$_". When not, the refusal is reported and
// nothing more may be deleted.
bool deletable(Run& run, const std::string& root, const std::string& path) {
    if (begins_with(platform::path_last_part(root), temp_prefix) &&
        (path == root || begins_with(path, root + "/")))
        return true;
    report(run, "Cannot delete " + path);
    return false;
}

StepResult remove_tree(Run& run, const std::string& root, const std::string& dir) {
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
            if (remove_tree(run, root, path) != StepResult::done) return StepResult::unsafe_removal;
            continue;
        }
        if (!deletable(run, root, path)) return StepResult::unsafe_removal;
        platform::file_delete(path.c_str());
    }
    if (!deletable(run, root, dir)) return StepResult::unsafe_removal;
    platform::remove_directory(dir.c_str());
    return StepResult::done;
}

// Watches the free space while an archiver works: the file systems of the
// conversion folder and of the archive's folder must keep the reserve.
struct DiskWatch {
    int64_t reserve = 0;
    std::string folders[2];
    bool tripped = false;
};

bool room_left(void* context) {
    DiskWatch* watch = static_cast<DiskWatch*>(context);
    for (const std::string& folder : watch->folders) {
        int64_t free = platform::free_disk_space(folder.c_str());
        if (free >= 0 && free < watch->reserve) {
            watch->tripped = true;
            return false;
        }
    }
    return true;
}

// Starts words and waits, with the program search of every step; output
// and watch as for platform::run_program_words. "Cannot execute" is
// reported here. *code gets the exit code.
StepResult start_program(Run& run, const std::vector<std::string>& words, const std::string& text,
                         platform::ProgramOutput* output, const platform::ProgramWatch* watch,
                         int* code = nullptr) {
    platform::ProgramSearch search;
    search.first_directory = platform::path_folder(run.program_path);
    search.current_directory = false;
    search.relative_path_entries = false;
    int result = words.empty() ? -1 : platform::run_program_words(words, search, output, watch);
    if (code) *code = result;
    if (result == -1) {
        std::string program = words.empty() ? std::string() : words[0];
        report(run, "Cannot execute " + program + " " + argument_text(text));
        run.exit_code = 1;
        return StepResult::failed;
    }
    if (result != 0) {
        run.exit_code = 1;
        return StepResult::failed;
    }
    return StepResult::done;
}

// The nested run: this program with the configuration, the log and the
// limits of this run (never a ZOKCONV.CFG among the extracted files), one
// level deeper, searching every archive below the conversion folder. It is
// not an outside archiver: no DOS limit on its command, and its messages
// are shown as they come. A limit reached inside comes back as its exit
// code and gives limit_reached.
StepResult run_nested(Run& run, const std::string& tally_path) {
    const Limits& limits = run.options.limits;
    std::vector<std::string> words{run.program_path, "-c", run.config_path, "-l", run.log_file_name,
                                   "--depth", std::to_string(run.depth + 1), "--tally", tally_path,
                                   "--max-depth", std::to_string(limits.max_depth),
                                   "--max-inside", std::to_string(limits.max_inside),
                                   "--reserve", std::to_string(limits.disk_reserve)};
    if (!run.options.keep_archive_time) words.push_back("-k-");
    if (!run.log_tag.empty()) words.insert(words.end(), {"--log-tag", run.log_tag});
    words.insert(words.end(), {"-R", "*.*"});
    int code = 0;
    StepResult result = start_program(run, words, run.program_path + " -R *.*", nullptr, nullptr, &code);
    Limit limit = limit_of_exit_code(code);
    if (limit != Limit::none) {
        run.limit = limit;
        return StepResult::limit_reached;
    }
    return result;
}

} // namespace

std::string limit_text(Limit limit, const Limits& limits) {
    switch (limit) {
    case Limit::depth: return "nested deeper than " + std::to_string(limits.max_depth) + " levels";
    case Limit::inside:
        return "more than " + std::to_string(limits.max_inside) + " archives inside";
    case Limit::disk: {
        int64_t r = limits.disk_reserve;
        std::string size = r % (1 << 30) == 0 && r > 0 ? std::to_string(r >> 30) + " GiB"
                         : r % (1 << 20) == 0 && r > 0 ? std::to_string(r >> 20) + " MiB"
                                                       : std::to_string(r) + " bytes";
        return "its contents would not fit on the disk (" + size + " kept free)";
    }
    case Limit::none: break;
    }
    return std::string();
}

int limit_exit_code(Limit limit) {
    switch (limit) {
    case Limit::depth: return 3;
    case Limit::inside: return 4;
    case Limit::disk: return 5;
    case Limit::none: break;
    }
    return 0;
}

Limit limit_of_exit_code(int code) {
    for (Limit limit : {Limit::depth, Limit::inside, Limit::disk})
        if (limit_exit_code(limit) == code) return limit;
    return Limit::none;
}

bool add_to_tally(const std::string& tally_path, uint64_t count, uint64_t* total) {
    uint64_t held = 0;
    platform::File f;
    if (platform::file_open_read(tally_path.c_str(), &f) == platform::IoStatus::ok) {
        char text[24];
        size_t got = 0;
        platform::file_read_full(f, text, sizeof text - 1, &got);
        platform::file_close(&f);
        for (size_t i = 0; i < got && text[i] >= '0' && text[i] <= '9' && held < UINT64_MAX / 20; ++i)
            held = held * 10 + uint64_t(text[i] - '0');
    }
    *total = held + count;
    std::string text = std::to_string(*total);
    if (platform::file_create(tally_path.c_str(), 0, &f) != platform::IoStatus::ok) return false;
    size_t written = 0;
    bool ok = platform::file_write(f, text.data(), text.size(), &written) == platform::IoStatus::ok &&
              written == text.size();
    return platform::file_close_checked(&f) == platform::IoStatus::ok && ok;
}

bool ratio_too_low(int64_t old_size, int64_t new_size, int ratio) {
    if (old_size < new_size && ratio == 100) return true;
    if (old_size < 1000000) return old_size * ratio / 100 < new_size;
    return (old_size / 100) * ratio / 100 < new_size / 100;
}

StepResult run_program(Run& run, const std::string& command, const std::vector<std::string>& data,
                       platform::ProgramOutput* output, const platform::ProgramWatch* watch) {
    std::string text = command;
    for (const std::string& word : data) text += (text.empty() ? "" : " ") + word;
    if (text.size() > longest_command) {
        report(run, "Cannot execute " + text + " because command string is too long");
        run.exit_code = 1;
        return StepResult::failed;
    }
    std::vector<std::string> words = platform::split_command_words(command);
    words.insert(words.end(), data.begin(), data.end());
    return start_program(run, words, text, output, watch);
}

StepResult remove_temp_tree(Run& run, const std::string& dir) {
    platform::FileInfo info;
    if (platform::file_info(dir.c_str(), &info) != platform::IoStatus::ok) return StepResult::done;
    if (!info.is_directory) {
        // Something put a file or link in its place.
        if (!deletable(run, dir, dir)) return StepResult::unsafe_removal;
        platform::file_delete(dir.c_str());
        return StepResult::done;
    }
    return remove_tree(run, dir, dir);
}

namespace {

// The steps of convert_archive from the extraction on; names are the plain
// names (when used), whose folder the caller removes.
StepResult convert_steps(Run& run, size_t type, const std::string& path, const std::string& new_path,
                         Entry old_entry, const std::string& temp_dir, const PlainNames& names,
                         ArchiveSizes* sizes) {
    const Config& config = run.config;
    const ArchiverType& source = config.types[type];
    const ArchiverType& target = config.types[0];
    const bool repack = zok::equal_ignoring_ascii_case(new_path, path);
    const bool plain = names.folder.empty();
    platform::ProgramOutput output;

    DiskWatch disk;
    disk.reserve = run.options.limits.disk_reserve;
    disk.folders[0] = platform::path_join(run.start_folder, temp_dir);
    disk.folders[1] = platform::path_folder(path);
    platform::ProgramWatch watch;
    watch.keep_going = room_left;
    watch.context = &disk;
    auto disk_full = [&]() {
        run.limit = Limit::disk;
        return leave_temp(run, temp_dir, StepResult::limit_reached);
    };

    if (!room_left(&disk)) return disk_full();
    if (run_program(run, source.extract_command,
                    {archiver_name(run, names, path, path, 1), mask_or_all(source.mask)}, &output,
                    &watch) != StepResult::done) {
        if (disk.tripped) return disk_full();
        report_step(run, "An error occured while extracting from " + path, output);
        return leave_temp(run, temp_dir, StepResult::failed);
    }
    if (stop_requested()) return leave_temp(run, temp_dir, StepResult::failed);

    if (run.options.convert_nested) {
        screen(run, "\nSearching nested archives");
        // The archives found inside, at every level, are counted in one
        // tally that the nested runs share; the run at depth 0 keeps it in
        // the conversion folder until its nested run is over.
        std::string tally = run.tally_path;
        if (tally.empty() &&
            !make_unique_file(platform::path_join(disk.folders[0], temp_template), &tally)) {
            report(run, "Cannot create " + tally);
            run.exit_code = 1;
            return leave_temp(run, temp_dir, StepResult::failed);
        }
        StepResult nested = run_nested(run, tally);
        if (run.tally_path.empty()) platform::file_delete(tally.c_str());
        if (nested == StepResult::limit_reached)
            return leave_temp(run, temp_dir, StepResult::limit_reached);
        if (nested != StepResult::done) {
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
        if (run_program(run, scan, {}, &output, &watch) != StepResult::done) {
            list_rewind(&run.config.scan_list);
            if (disk.tripped) return disk_full();
            screen(run, " - error: non-zero exit code");
            write_log(run, "Executing " + scan + " - error: non-zero exit code\n" +
                               program_output_lines(output.text, output.cut));
            return leave_temp(run, temp_dir, StepResult::failed);
        }
        screen(run, "\n");
    }
    if (stop_requested()) return leave_temp(run, temp_dir, StepResult::failed);

    extract_comment(run, archiver_name(run, names, path, path, 1), type);

    // Packed in a folder of this conversion's own beside the old archive,
    // under the new name (a plain one when the names hold patterns).
    std::string pack_dir;
    if (!make_unique_directory(platform::path_beside(path, temp_template), &pack_dir)) {
        report(run, "Cannot create directory " + (pack_dir.empty() ? platform::path_beside(path, temp_template)
                                                                   : pack_dir));
        run.exit_code = 1;
        empty_comment_file(run);
        return leave_temp(run, temp_dir, StepResult::failed);
    }
    const std::string packed =
        pack_dir + "/" +
        (plain ? platform::path_last_part(new_path) : std::string(plain_archive) + "." + target.name);
    StepResult pack = run_program(run, target.pack_command,
                                  {archiver_name(run, names, packed, path, 1), mask_or_all(target.mask)},
                                  &output, &watch);
    empty_comment_file(run);
    if (pack != StepResult::done) {
        StepResult result = StepResult::failed;
        if (disk.tripped) {
            run.limit = Limit::disk;
            result = StepResult::limit_reached;
        } else {
            report_step(run, "An error occured while adding to " + new_path, output);
        }
        if (leave_temp(run, temp_dir, result) == StepResult::unsafe_removal)
            return StepResult::unsafe_removal;
        return without_pack_folder(run, pack_dir, result);
    }
    if (leave_temp(run, temp_dir, StepResult::done) == StepResult::unsafe_removal)
        return StepResult::unsafe_removal;
    if (stop_requested()) return without_pack_folder(run, pack_dir, StepResult::failed);
    // The name messages give the new archive: in the re-pack case the one
    // it has in the pack folder, else the name it is going to have.
    const std::string shown = repack ? packed : new_path;

    Entry now_old = look_up(path);
    if (now_old.found) old_entry.size = now_old.size;
    Entry new_entry = look_up(packed);
    if (sizes) sizes->new_size = new_entry.size;
    if (config.repack_ratio < 1000 && now_old.found && new_entry.found &&
        ratio_too_low(int64_t(now_old.size), int64_t(new_entry.size), config.repack_ratio)) {
        std::string text = shown + " compression ratio is too low\n" + path + " not converted";
        report(run, text);
        return without_pack_folder(run, pack_dir, StepResult::kept);
    }

    if (!target.test_command.empty() &&
        run_program(run, target.test_command,
                    {archiver_name(run, names, packed, path, 0), mask_or_all(target.mask)},
                    &output) != StepResult::done) {
        report_step(run, "Errors in " + shown, output);
        return without_pack_folder(run, pack_dir, StepResult::failed);
    }
    if (stop_requested()) return without_pack_folder(run, pack_dir, StepResult::failed);

    // Into place, never over a name that something else took meanwhile.
    if (repack) {
        const std::string parked = pack_dir + "/" + parked_name;
        if (platform::file_rename_new(path.c_str(), parked.c_str()) != platform::IoStatus::ok) {
            report(run, "Cannot rename " + path + " to " + parked);
            run.exit_code = 1;
            return without_pack_folder(run, pack_dir, StepResult::failed);
        }
        if (platform::file_rename_new(packed.c_str(), path.c_str()) != platform::IoStatus::ok) {
            // The old archive goes back under its name; nothing is lost.
            platform::file_rename_new(parked.c_str(), path.c_str());
            report(run, "Cannot rename " + packed + " to " + path);
            run.exit_code = 1;
            return without_pack_folder(run, pack_dir, StepResult::failed);
        }
    } else {
        platform::IoStatus moved = platform::file_rename_new(packed.c_str(), new_path.c_str());
        if (moved != platform::IoStatus::ok) {
            report(run, moved == platform::IoStatus::exists
                            ? new_path + " already exists"
                            : "Cannot rename " + packed + " to " + new_path);
            run.exit_code = 1;
            return without_pack_folder(run, pack_dir, StepResult::failed);
        }
        if (platform::file_delete(path.c_str()) != platform::IoStatus::ok)
            report(run, "Cannot delete " + path);
    }
    // In the re-pack case the old archive goes with the pack folder.
    if (remove_temp_tree(run, pack_dir) == StepResult::unsafe_removal)
        return StepResult::unsafe_removal;

    if (run.options.keep_archive_time) {
        platform::File f;
        if (platform::file_open_read(new_path.c_str(), &f) == platform::IoStatus::ok) {
            platform::file_set_modification_time(f, old_entry.time);
            platform::file_close(&f);
        }
    }

    new_entry = look_up(new_path);
    if (new_entry.found) {
        if (sizes) sizes->new_size = new_entry.size;
        list_rewind(&run.config.file_list_list);
        while (const char* entry = list_next(&run.config.file_list_list))
            update_file_list(run, entry, path, uint32_t(old_entry.size), uint32_t(new_entry.size));
    }
    return StepResult::done;
}

} // namespace

StepResult convert_archive(Run& run, size_t type, const std::string& path, ArchiveSizes* sizes) {
    Entry old_entry = look_up(path);
    if (!old_entry.found) return StepResult::failed;
    if (sizes) sizes->old_size = old_entry.size;

    const std::string new_path = converted_path(run.config, path);
    screen(run, "\n\nConverting " + path + "\n");

    const bool repack = zok::equal_ignoring_ascii_case(new_path, path);
    if (!repack && platform::name_exists(new_path.c_str())) {
        report(run, new_path + " already exists");
        run.exit_code = 1;
        return StepResult::failed;
    }

    std::string temp_dir;
    PlainNames names;
    bool made = make_unique_directory(temp_template, &temp_dir);
    std::string failed = temp_dir.empty() ? temp_template : temp_dir;
    if (made && (holds_pattern(path) || holds_pattern(new_path)) &&
        !make_plain_names(path, run.config.types[type].name, &names)) {
        failed = names.folder.empty() ? temp_template : names.folder;
        made = false;
    }
    if (made && platform::change_directory(temp_dir.c_str()) != platform::IoStatus::ok) {
        failed = temp_dir;
        made = false;
    }
    StepResult result = StepResult::failed;
    if (made) {
        result = convert_steps(run, type, path, new_path, old_entry, temp_dir, names, sizes);
    } else {
        if (!temp_dir.empty() && platform::directory_exists(temp_dir.c_str()) &&
            remove_temp_tree(run, temp_dir) == StepResult::unsafe_removal)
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

std::string converted_path(const Config& config, const std::string& path) {
    return path.substr(0, platform::path_extension_dot(path) + 1) + config.types[0].name;
}

size_t source_type_of(const Config& config, const std::string& path) {
    size_t dot = platform::path_extension_dot(path);
    if (dot == std::string::npos) return 0;
    std::string extension = path.substr(dot + 1);
    for (size_t i = 1; i < config.types.size(); ++i) {
        const ArchiverType& t = config.types[i];
        if (!zok::equal_ignoring_ascii_case(extension, t.name)) continue;
        if (t.signature_length == 0) return i;
        platform::File f;
        if (platform::file_open_read(path.c_str(), &f) != platform::IoStatus::ok) continue;
        uint8_t head[signature_size];
        size_t total = 0;
        platform::file_read_full(f, head, t.signature_length, &total);
        platform::file_close(&f);
        bool same = total == t.signature_length;
        for (size_t k = 0; k < total && same; ++k) same = head[k] == t.signature[k];
        if (same) return i;
    }
    return 0;
}

StepResult convert_file(Run& run, const std::string& path, ArchiveSizes* sizes) {
    size_t chosen = source_type_of(run.config, path);
    if (chosen == 0) return StepResult::skipped;

    std::string remembered;
    platform::current_directory(&remembered);
    run.limit = Limit::none;
    StepResult result = convert_archive(run, chosen, path, sizes);
    if (result == StepResult::unsafe_removal) return result;
    if (result == StepResult::limit_reached && run.depth == 0) {
        // The archive the user named is the one that holds too much.
        report(run, "Archive " + path + " is not converted: " +
                        limit_text(run.limit, run.options.limits));
        run.exit_code = 1;
        result = run.config.abort_on_error ? StepResult::abort_run : StepResult::failed;
    } else if (result == StepResult::failed) {
        report(run, "Archive " + path + " is not converted");
        if (run.config.abort_on_error) result = StepResult::abort_run;
    }
    if (!remembered.empty()) platform::change_directory(remembered.c_str());
    return result;
}

} // namespace zokconv
