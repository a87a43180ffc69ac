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
#include "platform/console.h"
#include "platform/file.h"
#include "platform/hidden_line.h"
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
    zok::UnpackIo io = unpack_io(s);
    bool solid = (s.file.head.block_flags & zok::file_solid_with_previous) != 0;
    zok::unpack_file(s.unpacker, s.work_area, s.work_area + window_size, solid, s.unpacked_left, io);
}

void print_ok(const SfxState& s) {
    size_t blanks = 1;
    if (!s.prompt_shown) {
        size_t length = std::strlen(s.name);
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
        print_name(s, s.name);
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

// Opens the output of the current entry. False: the entry is not written
// (declined, refused or not creatable; error_level says which).
bool open_output(SfxState& s, ExtractRun& run, const char* path) {
    platform::make_parent_directories(path);
    uint8_t attributes = uint8_t(s.file.attributes & create_attribute_mask);
    platform::IoStatus status = platform::file_create_new(path, attributes, &s.output);
    if (status == platform::IoStatus::exists) {
        switch (ask_overwrite(s, run)) {
        case Answer::overwrite_all:
            run.overwrite_all = true;
            status = platform::file_create(path, attributes, &s.output);
            break;
        case Answer::overwrite:
            status = platform::file_create(path, attributes, &s.output);
            break;
        case Answer::skip:
            return false;
        case Answer::quit:
            end_run(1);
        }
    }
    if (status != platform::IoStatus::ok) {
        print("\r\nCannot create ");
        print_name(s, s.name);
        s.error_level = 1;
        return false;
    }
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
    for (;;) {
        size_t n = read_packed(s, buffer, sizeof buffer);
        if (n == 0) break;
        int32_t limit = s.unpacked_left > 0 ? s.unpacked_left : 0;
        if (n > size_t(limit)) n = size_t(limit);
        write_unpacked(s, buffer, n);
        if (s.unpacked_left >= 0) s.unpacked_left -= int32_t(n);
    }
}

void extract_entry(SfxState& s, ExtractRun& run) {
    const bool test_mode = s.mode == RunMode::test;
    const zok::FileHeader& h = s.file;

    if (h.attributes & platform::dos_attr_volume_label) return;

    print(test_mode ? "\r\nTesting " : "\r\nExtracting ");
    print_name(s, s.name);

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
    bool path_ok = zok::dos_name_to_path(s.name, path, sizeof path);
    bool unsafe = zok::dos_name_is_unsafe(s.name);

    if (h.attributes & platform::dos_attr_directory) {
        if (test_mode) {
            print_ok(s);
        } else if (unsafe) {
            refuse_unsafe_name(s);
        } else if (path_ok) {
            platform::make_parent_directories(path);
            if (platform::make_directory(path) == platform::IoStatus::ok) print_ok(s);
        }
        return;
    }

    if (test_mode) {
        s.test_only = true;
    } else if (unsafe) {
        refuse_unsafe_name(s);
        extract_this = false;
    } else if (!path_ok) {
        print("\r\nCannot create ");
        print_name(s, s.name);
        s.error_level = 1;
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
    if (!extract_this) {
        seek_archive(s, s.next_block_position);
        return;
    }

    s.crc = 0xFFFFFFFFu;
    s.packed_left = int32_t(h.packed_size);
    s.unpacked_left = int32_t(h.unpacked_size);
    if (h.method == zok::method_stored)
        copy_stored(s);
    else
        unpack_entry(s);

    bool written = !s.test_only;
    if (written) {
        platform::file_set_dos_time(s.output, uint16_t(h.file_time), uint16_t(h.file_time >> 16));
        platform::file_close(&s.output);
    }

    if (~s.crc == s.file.data_crc) {
        print_ok(s);
    } else {
        print("\t    CRC FAILED");
        s.error_level = 1;
        if (written) platform::file_delete(path);
    }
    seek_archive(s, s.next_block_position);
}

} // namespace

void extract_archive(SfxState& s) {
    ExtractRun run;
    run.solid = (s.main.head.block_flags & zok::main_is_solid) != 0;
    while (read_file_header(s)) extract_entry(s, run);
    std::memset(s.password, 0, password_length);
}

zok::UnpackIo unpack_io(SfxState& s) {
    return {[](void* c, uint8_t* d, size_t n) { return read_packed(*static_cast<SfxState*>(c), d, n); },
            [](void* c, const uint8_t* d, size_t n) {
                write_unpacked(*static_cast<SfxState*>(c), d, n);
            },
            &s};
}

size_t read_packed(SfxState& s, uint8_t* destination, size_t count) {
    size_t delivered = 0;
    while (count > 0) {
        size_t n = count;
        if (s.packed_left <= 0)
            n = 0;
        else if (size_t(s.packed_left) < n)
            n = size_t(s.packed_left);
        size_t got = 0;
        if (n > 0 && platform::file_read(s.archive, destination + delivered, n, &got) !=
                         platform::IoStatus::ok) {
            print("\r\nRead error");
            end_run(1);
        }
        delivered += got;
        count -= got;
        s.packed_left -= int32_t(got);
        // The rest of a request that runs over the end of this volume's part
        // comes from the next volume; otherwise one read per call, even when
        // it delivered less than asked.
        if (s.packed_left == 0 && (s.file.head.block_flags & zok::file_continues_in_next))
            change_volume(s);
        else
            break;
    }
    // Deciphered after all reads, in 16-byte blocks from the start: every
    // request but an entry's last is a multiple of 16 bytes and filled
    // whole, so the blocks stay aligned over volume changes. A last partial
    // block is deciphered only where the request leaves room for it.
    if (s.cipher->decryption_on != 0) {
        size_t room = delivered + count;
        for (size_t at = 0; at < delivered && at + zok::cipher_block_size <= room;
             at += zok::cipher_block_size)
            zok::decrypt_block(s.cipher, destination + at);
    }
    return delivered;
}

void write_unpacked(SfxState& s, const uint8_t* data, size_t count) {
    if (!s.test_only) {
        size_t written = 0;
        platform::IoStatus status = platform::file_write(s.output, data, count, &written);
        if (status != platform::IoStatus::ok || written != count) {
            print("\r\nWrite error");
            end_run(1);
        }
    }
    s.crc = zok::crc32_update(s.crc, data, count);
}

} // namespace sfx
