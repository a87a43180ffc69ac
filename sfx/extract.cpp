// extract.cpp - the extract and test commands: the loop over the entries,
// the overwrite question, output files and directories.
//
// The data of every entry is read by the shared entry reader
// (archive/entry_reader.h), which deciphers, unpacks, follows the volumes
// and takes the CRC of every byte on its way out; test mode reads it with
// no sink, so the bytes are only counted and checksummed. A failed write
// stops the reading and comes back as the stub's Stop.
//
// Archived names are DOS names. Before anything is created they are turned
// into paths of this platform, and a name that could reach outside the
// current directory (absolute, a drive letter, a ".." component) is refused:
// the entry counts as failed and nothing is created for it.
#include <cstring>

#include "archive/dos_name.h"
#include "archive/entry_reader.h"
#include "extract/entry_output.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/hidden_line.h"
#include "platform/program_end.h"
#include "sfx/sfx.h"

namespace sfx {
namespace {

constexpr uint8_t create_attribute_mask = 0x2F; // the directory bit is dropped
constexpr size_t ok_column = 55;

struct ExtractRun {
    bool overwrite_all = false;
    bool password_for_all = false;
    bool solid = false;
    // Their times and modes go back on at the end, once they are filled.
    zok::extract::MadeDirectories directories;
    // The current folder, where everything is extracted.
    zok::extract::Destination destination;
};

// Reads the password without echo: a star for every character, backspace
// takes one back, Enter ends it, and so does the 128th character. A line
// feed ends it too, so that a password piped in as a line works; end of
// input ends it as well.
void read_password(SfxState& s) {
    platform::HiddenLineOptions options;
    options.max_length = password_length;
    options.end_when_full = true;
    options.show_stars = true;
    options.extended_keys_count = true;
    platform::read_hidden_line(s.password, options);
}

// Asks for the password unless one is kept for all entries; every
// enciphered entry begins with the password's key.
void ask_password(SfxState& s, ExtractRun& run) {
    if (s.password[0] == '\0' || !run.password_for_all) {
        print("\r\nEnter password: ");
        read_password(s);
        if (run.solid) {
            run.password_for_all = true;
        } else {
            print("\r\nUse this password for all encrypted files (Y/N): ");
            int key = platform::console_key(true); // end of input counts as No
            run.password_for_all = key == 'Y' || key == 'y';
        }
    }
}

void print_ok(const SfxState& s) {
    size_t blanks = 1;
    if (!s.prompt_shown) {
        size_t length = std::strlen(s.archive.name);
        blanks = length < ok_column ? ok_column - length : 0;
    }
    char line[ok_column + 4];
    std::memset(line, ' ', blanks);
    std::memcpy(line + blanks, " Ok", 4);
    print(line);
}

// What the answer to the overwrite question asks for.
enum class Answer { overwrite, overwrite_all, skip, quit };

Answer ask_overwrite(SfxState& s, ExtractRun& run) {
    if (!run.overwrite_all) {
        print("\r\n");
        print_name(s, s.archive.name);
        print(" already exists. Overwrite: Yes/No/All/Quit ");
        s.prompt_shown = true;
    } else {
        return Answer::overwrite_all;
    }
    for (;;) {
        int key = platform::console_key(true);
        switch (key) {
        case 'A': case 'a': return Answer::overwrite_all;
        case 'Y': case 'y': return Answer::overwrite;
        case 'N': case 'n': return Answer::skip;
        case 'Q': case 'q': return Answer::quit;
        // End of input can never answer: it stops the run like Quit, and
        // nothing is overwritten.
        case platform::key_end_of_input: return Answer::quit;
        default: break; // read the next key; the question is not repeated
        }
    }
}

void cannot_create(SfxState& s) {
    print("\r\nCannot create ");
    print_name(s, s.archive.name);
    s.error_level = 1;
}

// Opens the output of the current entry. False: the entry is not written
// (declined, refused or not creatable; error_level says which), or *quit:
// the user stopped the run.
bool open_output(SfxState& s, ExtractRun& run, const char* path, bool* quit) {
    using zok::extract::Existing;
    const uint8_t attributes = uint8_t(s.archive.entry.attributes & create_attribute_mask);
    const zok::extract::Destination& d = run.destination;
    platform::IoStatus status =
        zok::extract::open_output(&s.output, d, path, attributes, s.archive.entry, Existing::fail, true);
    if (status == platform::IoStatus::exists) {
        switch (ask_overwrite(s, run)) {
        case Answer::overwrite_all:
            run.overwrite_all = true;
            status = zok::extract::open_output(&s.output, d, path, attributes, s.archive.entry,
                                               Existing::replace, true);
            break;
        case Answer::overwrite:
            status = zok::extract::open_output(&s.output, d, path, attributes, s.archive.entry,
                                               Existing::replace, true);
            break;
        case Answer::skip:
            return false;
        case Answer::quit:
            *quit = true;
            return false;
        }
    }
    if (status != platform::IoStatus::ok) {
        cannot_create(s);
        return false;
    }
    return true;
}

void refuse_unsafe_name(SfxState& s) {
    print("\r\nUnsafe name, not extracted");
    s.error_level = 1;
}

// The output sink: the file. False stops the reading (a failed write).
bool write_output(void* state, const uint8_t* data, size_t count) {
    SfxState& s = *static_cast<SfxState*>(state);
    size_t written = 0;
    platform::IoStatus status = platform::file_write(s.output.file, data, count, &written);
    return status == platform::IoStatus::ok && written == count;
}

Stop extract_entry(SfxState& s, ExtractRun& run) {
    const bool test_mode = s.mode == RunMode::test;
    const zok::FileHeader& h = s.archive.entry;

    if (zok::entry_is_label(h)) return Stop::none;

    print(test_mode ? "\r\nTesting " : "\r\nExtracting ");
    print_name(s, s.archive.name);

    s.prompt_shown = false;
    if (!zok::entry_method_known(h)) return Stop::unknown_method;
    const bool enciphered = zok::entry_is_enciphered(h);
    if (enciphered) ask_password(s, run);

    // An empty name cannot be created; any other that could reach outside
    // the current folder is refused.
    char path[path_capacity];
    const bool empty = s.archive.name[0] == '\0';
    const bool path_ok = !empty && zok::dos_name_to_path(s.archive.name, path, sizeof path);
    const bool unsafe = !empty && zok::dos_name_is_unsafe(s.archive.name);

    if (zok::entry_is_directory(h)) {
        if (test_mode) {
            print_ok(s);
        } else if (unsafe) {
            refuse_unsafe_name(s);
        } else if (!path_ok) {
            cannot_create(s);
        } else {
            // A directory that is there already is passed over without a word.
            bool made = false;
            if (zok::extract::make_entry_directory(run.destination, path, h, &run.directories,
                                                   &made) != platform::IoStatus::ok)
                cannot_create(s);
            else if (made)
                print_ok(s);
        }
        return Stop::none;
    }

    bool write = false;
    if (test_mode) {
        // Checked only.
    } else if (unsafe) {
        refuse_unsafe_name(s);
    } else if (!path_ok) {
        cannot_create(s);
    } else {
        bool quit = false;
        write = open_output(s, run, path, &quit);
        if (quit) return Stop::quiet;
    }

    if (!write && !test_mode) {
        // Later entries continue this entry's stream: it is unpacked all the
        // same, without output.
        if (!run.solid) return Stop::none;
        print("\r\n      skipping ...");
    }

    zok::EntryReading how;
    how.cipher = s.cipher;
    if (enciphered) {
        how.password = s.password;
        how.password_length = std::strlen(s.password);
    }
    if (write) {
        how.sink = write_output;
        how.context = &s;
    }
    zok::EntryOutcome outcome = zok::read_entry(s.archive, *s.work, how, &s.stream);
    if (outcome.status != zok::ReadStatus::ok) return stop_for(outcome.status);
    if (outcome.stopped) return Stop::write_error;

    // After a volume change the header in effect is the one of the volume
    // where the entry ended.
    if (outcome.crc_ok) {
        if (write) zok::extract::close_output(&s.output, s.archive.entry);
        print_ok(s);
    } else {
        zok::extract::abandon_output(&s.output);
        print("\t    CRC FAILED");
        s.error_level = 1;
    }
    return Stop::none;
}

} // namespace

Stop extract_archive(SfxState& s) {
    ExtractRun run;
    run.solid = (s.archive.main.head.block_flags & zok::main_is_solid) != 0;
    // Testing writes nothing; without the current folder nothing can be
    // made, and every entry says so.
    if (s.mode != RunMode::test) zok::extract::open_destination(&run.destination, "");
    Stop stop = Stop::none;
    zok::ReadStatus status;
    while (stop == Stop::none && (status = read_file_header(s)) == zok::ReadStatus::ok)
        stop = extract_entry(s, run);
    if (stop == Stop::none && status != zok::ReadStatus::end) stop = stop_for(status);
    zok::extract::finish_made_directories(&run.directories);
    zok::extract::close_destination(&run.destination);
    std::memset(s.password, 0, password_length);
    return stop;
}

} // namespace sfx
