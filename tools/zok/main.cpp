// main.cpp - `zok a`, the command that makes a new ZOK archive.
//
// The run has three steps: read the command line, the comment and the stub;
// collect every input (collect.cpp); then write the archive into a
// temporary file beside it and rename that over the archive's name only when
// everything went out. Any failure deletes the temporary file, so a failed
// run never leaves a half-written archive behind.
//
// zok only makes new archives: an archive name that exists is refused rather
// than replaced, since silently dropping what an old archive held would lose
// data. Files are stored (method "0") unless -m1 to -m5, -s or -mm ask for
// packing (pack.h); stored stays the default until the self-extractor
// unpacks. In an archive that is not solid a file that packing would not
// shrink is stored. A solid archive packs every file with data as one stream, since
// a stored entry would leave its bytes out of the stream the next one
// continues.
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/format.h"
#include "platform/file.h"
#include "platform/file_mode.h"
#include "platform/system.h"
#include "tools/zok/collect.h"
#include "tools/zok/pack.h"
#include "tools/zok/writer.h"

namespace {

using zok_cli::io_status_text;

constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

// The comment sits inside the main header, whose size is a 16-bit field that
// also counts the main header's and the comment header's fixed bytes.
constexpr size_t longest_comment = 0xFFFF - zok::main_header_size - zok::comment_header_size;

const char usage_text[] =
    "zok - makes ZOK archives\n"
    "\n"
    "Usage: zok a [options] ARCHIVE PATH...\n"
    "\n"
    "Stores the files and directories named by PATH (directories with all they\n"
    "hold) in the new archive ARCHIVE. Names are stored as given, relative to the\n"
    "current directory; \".\" stands for everything in it.\n"
    "\n"
    "Options:\n"
    "  -m0          store entries unpacked\n"
    "  -m1 .. -m5   pack entries, from fastest (-m1) to smallest (-m5); -m3 is\n"
    "               the default\n"
    "  -mm          pack, also trying audio mode (8-bit sampled sound) on every block\n"
    "  -s           make a solid archive: all entries packed as one stream\n"
    "  -z FILE      store the text of FILE as the archive comment\n"
    "  -sfx         make a self-extracting archive: the zoksfx stub, then the archive\n"
    "  --stub PATH  with -sfx: use the stub PATH instead of zoksfx beside zok\n"
    "  -h, --help   show this text\n"
    "  --           what follows are paths, even when they begin with '-'\n";

struct Options {
    std::string archive;
    std::vector<std::string> paths;
    std::string comment_file;
    bool sfx = false;
    std::string stub;
    int level = 0; // 0: store
    bool level_given = false;
    bool audio = false;
    bool solid = false;
};

int complain(int code, const std::string& message) {
    std::fprintf(stderr, "zok: %s\n", message.c_str());
    return code;
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "zok: %s\nTry 'zok -h' for help.\n", message.c_str());
    return exit_usage;
}

// Parses the words after "a". Returns exit_ok, -1 when the usage text was
// asked for and shown, or the exit code of an error already reported.
int parse_add_options(int argc, char** argv, Options* options) {
    bool options_done = false;
    std::vector<std::string> words;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            words.push_back(arg);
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
        } else if (arg == "-z" || arg == "--stub") {
            if (i + 1 >= argc) return usage_error("option " + arg + " needs a file name");
            (arg == "-z" ? options->comment_file : options->stub) = argv[++i];
        } else if (arg.compare(0, 2, "-z") == 0) {
            options->comment_file = arg.substr(2);
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(usage_text, stdout);
            return -1;
        } else if (arg == "-sfx") {
            options->sfx = true;
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    if (!options->stub.empty() && !options->sfx) return usage_error("--stub needs -sfx");
    if ((options->solid || options->audio) && options->level_given && options->level == 0)
        return usage_error("-s and -mm need a packing method (-m1 to -m5)");
    if (!options->level_given) options->level = zok::pack_level_default;
    if (words.empty()) return usage_error("no archive name given");
    if (words.size() == 1) return usage_error("no files or directories to store given");
    options->archive = words[0];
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

std::string default_stub_path(const char* argv0) {
    char own[4096];
    if (!platform::own_path(argv0, own, sizeof own)) return "zoksfx";
    std::string path = own;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "zoksfx" : path.substr(0, slash + 1) + "zoksfx";
}

// Creates ARCHIVE.tmpXXXXXX beside the archive. create_new never opens a name
// that exists, so a clash only costs another try.
bool create_temporary(const std::string& archive, std::string* temp_path, platform::File* f,
                      platform::IoStatus* status) {
    std::random_device seed;
    std::mt19937 random(seed());
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = archive + ".tmp";
        for (int i = 0; i < 6; ++i) name += digits[random() % (sizeof digits - 1)];
        *status = platform::file_create_new(name.c_str(), 0, f);
        if (*status == platform::IoStatus::ok) {
            *temp_path = name;
            return true;
        }
        if (*status != platform::IoStatus::exists) return false;
    }
    return false;
}

zok::Entry entry_for(const zok_cli::InputEntry& input) {
    zok::Entry e;
    e.name = input.dos_name;
    if (input.info.is_directory)
        e.attributes = platform::dos_attr_directory;
    else
        e.attributes = uint8_t(platform::dos_attr_archive |
                               (input.info.attributes & platform::dos_attr_read_only));
    e.file_time = uint32_t(input.info.dos_date) << 16 | input.info.dos_time;
    e.method = zok::method_stored;
    e.version_needed = zok::format_version;
    return e;
}

// Reads a whole input file into memory for the compressor.
platform::IoStatus read_input(platform::File in, std::vector<uint8_t>* data, bool* too_large) {
    *too_large = false;
    data->clear();
    std::vector<uint8_t> piece(1 << 16);
    for (;;) {
        size_t got = 0;
        platform::IoStatus status = platform::file_read(in, piece.data(), piece.size(), &got);
        if (status != platform::IoStatus::ok || got == 0) return status;
        data->insert(data->end(), piece.data(), piece.data() + got);
        if (data->size() > 0xFFFFFFFFu) {
            *too_large = true;
            return platform::IoStatus::ok;
        }
    }
}

// Packs one file's data as the next entry. stream_started tells whether a
// packed stream is under way in a solid archive.
void add_packed_entry(zok::ArchiveWriter* w, zok::Entry entry, const std::vector<uint8_t>& data,
                      const Options& options, zok::Packer* packer, bool* stream_started) {
    uint32_t crc = ~zok::crc32_update(0xFFFFFFFFu, data.data(), data.size());
    if (data.empty()) {
        zok::writer_add_entry(w, entry, std::string()); // nothing to pack
        return;
    }
    bool solid = options.solid && *stream_started;
    zok::PackOptions pack_options;
    pack_options.level = options.level;
    pack_options.audio = options.audio;
    std::vector<uint8_t> packed;
    zok::pack_item(packer, data.data(), data.size(), solid, pack_options, &packed);
    if (!options.solid && packed.size() >= data.size()) {
        zok::writer_add_entry(w, entry, std::string(data.begin(), data.end()));
        return;
    }
    entry.method = zok::pack_method_byte(options.level);
    if (solid) entry.extra_flags = uint16_t(entry.extra_flags | zok::file_solid_with_previous);
    zok::writer_add_packed_entry(w, entry, packed, uint32_t(data.size()), crc);
    *stream_started = true;
}

// Writes stub (may be empty), archive header and all entries to the open
// temporary file. Returns exit_ok or the code of an error already reported.
int write_archive(const Options& options, const std::string& stub, const std::string& comment,
                  const std::vector<zok_cli::InputEntry>& inputs, platform::File file) {
    zok::ArchiveWriter w;
    w.out.file = file;
    zok::writer_append(&w, stub.data(), stub.size());
    zok::ArchiveOptions archive_options;
    archive_options.comment = comment;
    archive_options.solid = options.solid;
    zok::writer_begin(&w, archive_options);
    std::unique_ptr<zok::Packer> packer(new zok::Packer());
    bool stream_started = false;
    std::vector<uint8_t> data;

    for (const zok_cli::InputEntry& input : inputs) {
        if (w.out.failed) break;
        zok::Entry entry = entry_for(input);
        if (input.info.is_directory) {
            zok::writer_add_entry(&w, entry, std::string());
            continue;
        }
        platform::File in;
        platform::IoStatus status = platform::file_open_read(input.disk_path.c_str(), &in);
        if (status != platform::IoStatus::ok)
            return complain(exit_failure,
                            "cannot read " + input.disk_path + ": " + io_status_text(status));
        if (options.level > 0) {
            bool too_large = false;
            status = read_input(in, &data, &too_large);
            platform::file_close(&in);
            if (status != platform::IoStatus::ok)
                return complain(exit_failure,
                                "cannot read " + input.disk_path + ": " + io_status_text(status));
            if (too_large)
                return complain(exit_failure, input.disk_path +
                                                  ": too large for an archive (at most 4 GiB)");
            add_packed_entry(&w, entry, data, options, packer.get(), &stream_started);
            continue;
        }
        bool read_ok = zok::writer_add_entry_from_file(&w, entry, in);
        platform::file_close(&in);
        if (!read_ok) {
            if (w.out.status == platform::IoStatus::ok)
                return complain(exit_failure, input.disk_path +
                                                  ": too large for an archive (at most 4 GiB)");
            return complain(exit_failure, "cannot read " + input.disk_path + ": " +
                                              io_status_text(w.out.status));
        }
    }
    if (w.out.failed) {
        // A status of ok here means the output outgrew the 32-bit positions.
        if (w.out.status == platform::IoStatus::ok)
            return complain(exit_failure, options.archive + ": the archive would be larger than 4 GiB");
        return complain(exit_failure, "cannot write " + options.archive + ": " +
                                          io_status_text(w.out.status));
    }
    if (options.sfx) {
        platform::IoStatus status = platform::file_make_executable(file);
        if (status != platform::IoStatus::ok)
            return complain(exit_failure, "cannot make " + options.archive +
                                              " executable: " + io_status_text(status));
    }
    return exit_ok;
}

int run_add(int argc, char** argv) {
    Options options;
    int code = parse_add_options(argc, argv, &options);
    if (code == -1) return exit_ok;
    if (code != exit_ok) return code;

    platform::FileInfo existing;
    if (platform::file_info(options.archive.c_str(), &existing) == platform::IoStatus::ok)
        return complain(exit_failure, options.archive + " exists; zok a makes new archives");

    platform::IoStatus status = platform::IoStatus::ok;
    bool too_long = false;
    std::string comment;
    if (!options.comment_file.empty() &&
        !read_whole_file(options.comment_file, longest_comment, &comment, &status, &too_long)) {
        if (too_long)
            return complain(exit_failure, "comment file " + options.comment_file +
                                              " is too long (at most " +
                                              std::to_string(longest_comment) + " bytes)");
        return complain(exit_failure, "cannot read comment file " + options.comment_file + ": " +
                                          io_status_text(status));
    }

    std::string stub;
    if (options.sfx) {
        std::string stub_path = options.stub.empty() ? default_stub_path(argv[0]) : options.stub;
        // The stub is small; a limit keeps a wrong path from reading a huge file.
        if (!read_whole_file(stub_path, 0x7FFFFFFF, &stub, &status, &too_long))
            return complain(exit_failure, "cannot read stub " + stub_path + ": " +
                                              (too_long ? "too large" : io_status_text(status)));
    }

    std::vector<zok_cli::InputEntry> inputs;
    zok_cli::CollectResult collected = zok_cli::collect_inputs(options.paths, &inputs);
    for (const std::string& warning : collected.warnings)
        std::fprintf(stderr, "zok: %s\n", warning.c_str());
    if (!collected.ok) return complain(collected.exit_code, collected.message);

    // Refuse up front what cannot fit in 32-bit positions, before writing.
    uint64_t total = stub.size() + zok::marker_size + zok::main_header_size +
                     (comment.empty() ? 0 : zok::comment_header_size + comment.size());
    for (const zok_cli::InputEntry& input : inputs)
        total += zok::file_header_size + input.dos_name.size() +
                 (input.info.is_directory ? 0 : input.info.size);
    if (total > 0xFFFFFFFFu)
        return complain(exit_failure, options.archive + ": the archive would be larger than 4 GiB");

    std::string temp_path;
    platform::File file;
    if (!create_temporary(options.archive, &temp_path, &file, &status))
        return complain(exit_failure, "cannot create " + options.archive + ": " +
                                          io_status_text(status));

    code = write_archive(options, stub, comment, inputs, file);
    platform::file_close(&file);
    if (code == exit_ok &&
        platform::file_info(options.archive.c_str(), &existing) == platform::IoStatus::ok)
        code = complain(exit_failure, options.archive + " appeared while it was written; left as it is");
    if (code == exit_ok) {
        status = platform::file_rename(temp_path.c_str(), options.archive.c_str());
        if (status != platform::IoStatus::ok)
            code = complain(exit_failure, "cannot create " + options.archive + ": " +
                                              io_status_text(status));
    }
    if (code != exit_ok) platform::file_delete(temp_path.c_str());
    return code;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage_text, stdout);
        return exit_ok;
    }
    if (std::strcmp(argv[1], "a") != 0) {
        if (argv[1][0] == '-') return usage_error(std::string("unknown option ") + argv[1]);
        return usage_error(std::string("unknown command ") + argv[1] + "; the command is a");
    }
    return run_add(argc, argv);
}
