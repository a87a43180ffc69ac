// extract.cpp - the extract and test commands: the loop over the entries,
// the overwrite question, output files and directories, and the two
// callbacks through which entry data is read and written.
//
// Test mode runs the same loop with a sink that only counts and checksums.
// All packed data enters through read_packed and all output leaves through
// write_unpacked, so the CRC of every byte is taken on its way out and the
// reading side is the one place that knows about volumes.
//
// Archived names are DOS names. Before anything is created they are turned
// into paths of this platform, and a name that could reach outside the
// current directory (absolute, a drive letter, a ".." component) is refused:
// the entry counts as failed and nothing is created for it.
#include <cstring>

#include "archive/crc32.h"
#include "archive/dos_name.h"
#include "archive/entry_output.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/hidden_line.h"
#include "platform/program_end.h"
#include "sfx/sfx.h"

namespace sfx {
namespace {

constexpr size_t stored_copy_size = 4096;
constexpr uint8_t create_attribute_mask = 0x2F; // the directory bit is dropped
constexpr size_t ok_column = 55;

constexpr uint16_t decryption_entry = 20;

struct ExtractRun {
    bool overwrite_all = false;
    bool password_for_all = false;
    bool solid = false;
    // Their times and modes go back on at the end, once they are filled.
    zok::MadeDirectories directories;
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

// Asks for the password unless one is kept for all entries, and starts the
// cipher from it: every enciphered entry begins with the password's key.
void prepare_cipher(SfxState& s, ExtractRun& run) {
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
    zok::set_password_key(s.cipher, s.password, std::strlen(s.password));
}

// A packed entry goes through the decompressor; solid entries continue the
// stream of the entry before them.
void unpack_entry(SfxState& s) {
    bool solid = (s.archive.entry.head.block_flags & zok::file_solid_with_previous) != 0;
    zok::unpack_file(&s.work->unpacker, s.work->window, s.work->input, solid,
                     s.stream.unpacked_left, unpack_io(s));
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
// (declined, refused or not creatable; error_level says which).
bool open_output(SfxState& s, ExtractRun& run, const char* path) {
    platform::make_parent_directories(path);
    uint8_t attributes = uint8_t(s.archive.entry.attributes & create_attribute_mask);
    const bool own_mode = zok::output_gets_own_mode(s.archive.entry);
    platform::IoStatus status = platform::file_create_new(path, attributes, &s.output, own_mode);
    if (status == platform::IoStatus::exists) {
        switch (ask_overwrite(s, run)) {
        // The file is created anew: a link standing at the name is replaced,
        // never followed, and the entry's attributes hold.
        case Answer::overwrite_all:
            run.overwrite_all = true;
            status = platform::file_create_anew(path, attributes, &s.output, own_mode);
            break;
        case Answer::overwrite:
            status = platform::file_create_anew(path, attributes, &s.output, own_mode);
            break;
        case Answer::skip:
            return false;
        case Answer::quit:
            end_run(1);
        }
    }
    if (status != platform::IoStatus::ok) {
        cannot_create(s);
        return false;
    }
    // A run that ends before the entry is done leaves no part of it.
    s.output_removal = platform::remove_at_end(path);
    return true;
}

void refuse_unsafe_name(SfxState& s) {
    print("\r\nUnsafe name, not extracted");
    s.error_level = 1;
}

// A stored entry is copied through the same callbacks as packed data and
// never yields more than unpacked_size bytes.
void copy_stored(SfxState& s) {
    uint8_t buffer[stored_copy_size];
    zok::copy_stored(unpack_io(s), buffer, sizeof buffer, &s.stream.unpacked_left);
}

// The output sink: the file, unless the entry is only tested.
void write_output(void* state, const uint8_t* data, size_t count) {
    SfxState& s = *static_cast<SfxState*>(state);
    if (s.test_only) return;
    size_t written = 0;
    platform::IoStatus status = platform::file_write(s.output, data, count, &written);
    if (status != platform::IoStatus::ok || written != count) {
        print("\r\nWrite error");
        end_run(1);
    }
}

void extract_entry(SfxState& s, ExtractRun& run) {
    const bool test_mode = s.mode == RunMode::test;
    const zok::FileHeader& h = s.archive.entry;

    if (h.attributes & platform::dos_attr_volume_label) return;

    print(test_mode ? "\r\nTesting " : "\r\nExtracting ");
    print_name(s, s.archive.name);

    s.prompt_shown = false;
    s.test_only = false;
    bool extract_this = true;

    if (h.version_needed != zok::format_version || zok::window_code_refused(h.head.block_flags)) {
        print(": unknown method");
        end_run(1);
    }

    if (h.head.block_flags & zok::file_is_encrypted) {
        s.cipher->decryption_on = decryption_entry;
        prepare_cipher(s, run);
    } else {
        s.cipher->decryption_on = 0;
    }

    char path[path_capacity];
    bool path_ok = zok::dos_name_to_path(s.archive.name, path, sizeof path);
    bool unsafe = zok::dos_name_is_unsafe(s.archive.name);

    if (h.attributes & platform::dos_attr_directory) {
        if (test_mode) {
            print_ok(s);
        } else if (unsafe) {
            refuse_unsafe_name(s);
        } else if (!path_ok) {
            cannot_create(s);
        } else {
            // A directory that is there already is passed over without a word.
            platform::make_parent_directories(path);
            platform::IoStatus status = platform::make_directory(path);
            if (status == platform::IoStatus::ok) {
                zok::note_made_directory(&run.directories, path, h);
                print_ok(s);
            } else if (status != platform::IoStatus::exists || !platform::directory_exists(path))
                cannot_create(s);
        }
        return;
    }

    if (test_mode) {
        s.test_only = true;
    } else if (unsafe) {
        refuse_unsafe_name(s);
        extract_this = false;
    } else if (!path_ok) {
        cannot_create(s);
        extract_this = false;
    } else {
        extract_this = open_output(s, run, path);
    }

    if (!extract_this && run.solid) {
        // Later entries continue this entry's stream: it is unpacked all the
        // same, without output.
        extract_this = true;
        s.test_only = true;
        print("\r\n      skipping ...");
    }
    if (!extract_this) return;

    s.stream = zok::entry_stream(s.archive, s.cipher);
    s.stream.sink = write_output;
    s.stream.sink_context = &s;
    if (h.method == zok::method_stored)
        copy_stored(s);
    else
        unpack_entry(s);

    bool written = !s.test_only;
    if (written) {
        zok::finish_output(s.output, h);
        platform::file_close(&s.output);
    }

    // After a volume change the header in effect is the one of the volume
    // where the entry ended.
    if (~s.stream.crc == s.archive.entry.data_crc) {
        print_ok(s);
    } else {
        print("\t    CRC FAILED");
        s.error_level = 1;
        if (written) platform::file_delete(path);
    }
    if (written) {
        platform::keep_at_end(s.output_removal);
        s.output_removal = -1;
    }
}

} // namespace

void extract_archive(SfxState& s) {
    ExtractRun run;
    run.solid = (s.archive.main.head.block_flags & zok::main_is_solid) != 0;
    while (read_file_header(s)) extract_entry(s, run);
    zok::finish_made_directories(&run.directories);
    std::memset(s.password, 0, password_length);
}

zok::UnpackIo unpack_io(SfxState& s) {
    return {[](void* c, uint8_t* d, size_t n) {
                SfxState& s = *static_cast<SfxState*>(c);
                size_t got = zok::read_packed(s.stream, d, n);
                if (s.stream.status != zok::ReadStatus::ok) read_failed(s.stream.status);
                return got;
            },
            [](void* c, const uint8_t* d, size_t n) {
                zok::write_unpacked(static_cast<SfxState*>(c)->stream, d, n);
            },
            &s};
}

} // namespace sfx
