// fuzz_terminal_keys.cpp - libFuzzer target: the decoding of keys and
// mouse reports from arbitrary bytes, the way a terminal (escape sequences
// of the extended keys, the erase character, UTF-8 typed characters, SGR
// mouse reports), a key file and memory send them (platform/keyboard.h),
// and the VT sequence decoder alone (platform/terminal_keys.h).
//
// Input: one byte of switches (bit 0 UTF-8 typing, bit 1 DEL as the erase
// character, bits 2-4 the terminal row where the screen begins), then the
// bytes the terminal sends; they reach the terminal decoder through a file
// in the scratch folder, which reads like a terminal that has sent them
// all.
//
// Beyond crashes and hangs it checks: every source ends at the end of its
// bytes, with at most one key per byte; every key of a key file is a
// character or 256 + a byte, every key of a terminal a character (not 0)
// or one of the extended keys its sequences name (arrows, editing keys,
// F1 to F10); the mouse pointer and the cells of its presses stay on the
// 80 x 25 screen; the sequence decoder returns "unknown" or one of those
// extended keys, reads no byte past a sequence's final byte, and never
// reads on after the bytes end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/scratch.h"
#include "platform/file.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/terminal_keys.h"

namespace {

constexpr int unknown = -100;

// The extended keys a terminal's sequences name.
bool sequence_key(int key) {
    using namespace platform;
    switch (key) {
    case key_home: case key_up: case key_page_up: case key_left: case key_right: case key_end:
    case key_down: case key_page_down: case key_insert: case key_delete: return true;
    default: return key >= key_f1 && key <= key_f10;
    }
}

// A key file or memory: any character, or 256 + the byte after a 0 byte.
bool stream_key(int key) { return key >= 0 && key < 2 * platform::key_extended; }

// A terminal: a character (a 0 byte is none) or a sequence's key.
bool terminal_key(int key) { return (key > 0 && key < platform::key_extended) || sequence_key(key); }

void check_mouse(const platform::MouseTrack& m) {
    require(m.column >= 0 && m.column < 80 && m.row >= 0 && m.row < 25);
    for (int b = 0; b < 2; ++b)
        require(m.press_column[b] >= 0 && m.press_column[b] < 80 && m.press_row[b] >= 0 && m.press_row[b] < 25);
}

// Reads every key of k; their count.
size_t read_all(platform::Keyboard& k, size_t bytes, bool (*valid)(int key)) {
    size_t keys = 0;
    for (;;) {
        int key = 0;
        platform::KeyRead r = platform::keyboard_read_key(k, &key);
        check_mouse(k.mouse);
        if (r == platform::KeyRead::end_of_input) break;
        if (r == platform::KeyRead::interrupted) continue;
        require(valid(key));
        require(++keys <= bytes);
    }
    require(platform::keyboard_ended(k));
    return keys;
}

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at;
    bool read_past_end;
};

int next_byte(void* context) {
    Bytes& b = *static_cast<Bytes*>(context);
    if (b.at >= b.size) {
        require(!b.read_past_end);
        b.read_past_end = true;
        return -1;
    }
    return b.data[b.at++];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t switches = data[0];
    const uint8_t* sent = data + 1;
    const size_t count = size - 1;

    // The sequence decoder on the bytes as ESC [ has been read.
    if (count > 0) {
        Bytes b{sent, count, 1, false};
        const int key = platform::vt_control_sequence_key(sent[0], next_byte, &b, unknown);
        require(key == unknown || sequence_key(key));
        // A sequence that is not ESC [ [ x ends at its final byte.
        if (sent[0] != '[' && !b.read_past_end && b.at > 1) {
            const uint8_t final_byte = sent[b.at - 1];
            require(final_byte < 0x20 || final_byte > 0x3F);
        }
    }

    static platform::Keyboard k;
    platform::keyboard_open_memory(k, sent, count);
    k.mouse_driver = true;
    read_all(k, count, stream_key);

    static const std::string path = fuzz_support::target_folder("fuzz_terminal_keys") + "/keys";
    fuzz_support::write_whole_file(path, sent, count);
    platform::File f;
    require(platform::file_open_read(path.c_str(), &f) == platform::IoStatus::ok);
    platform::keyboard_open_terminal(k, (switches >> 2) & 7, (switches & 2) ? 0x7F : 8, (switches & 1) != 0);
    k.fd = f.fd;  // the file stands in for standard input
    k.mouse_driver = true;
    read_all(k, count, terminal_key);
    platform::file_close(&f);
    return 0;
}
