// keyboard.cpp - decoding keys and mouse reports; see keyboard.h.
//
// Bytes are read into a small buffer and decoded from its front. A stream is
// read one byte per call so that a child program started by the installer
// finds the rest of standard input where it was. The strict decoding of
// streams needs to look ahead without consuming (a broken report is an Esc
// followed by ordinary keys); the terminal's decoding consumes as it goes,
// since whatever does not name a key there is dropped whole, and it waits a
// short time for the rest of a sequence, which terminals send in one burst.
#include "platform/keyboard.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "archive/cp437.h"
#include "platform/keys.h"
#include "platform/terminal_keys.h"

namespace platform {

namespace {

constexpr int byte_end = -1;
constexpr int byte_timeout = -2;
constexpr int byte_interrupted = -3;

// How long the rest of an escape sequence or a UTF-8 character may take.
constexpr int sequence_wait_ms = 50;

// The most digits of one number in a mouse report.
constexpr int report_digits = 5;

enum class EventKind : uint8_t { none, key, mouse, end, interrupted };

struct Event {
    EventKind kind;
    int key;
};

void mark_ended(Keyboard& k) {
    k.ended = true;
    k.mouse.buttons = 0;  // nobody holds a button of a mouse that is gone
}

// Reads more bytes into the buffer: 1 when some came, else byte_end,
// byte_timeout or byte_interrupted. timeout_ms < 0 waits without limit.
int fill(Keyboard& k, int timeout_ms) {
    if (k.byte_count >= keyboard_buffer_size) return byte_timeout;
    if (k.ended) return byte_end;
    if (k.source == KeySource::memory) {
        if (k.memory_at >= k.memory_size) {
            mark_ended(k);
            return byte_end;
        }
        k.bytes[k.byte_count++] = k.memory[k.memory_at++];
        return 1;
    }
    // Waited for with poll even without a time-out: a signal ends poll
    // whatever its handler's flags say (a read might be restarted), so the
    // program sees a stop and continue, or a request to end, at once.
    struct pollfd p;
    p.fd = k.fd;
    p.events = POLLIN;
    p.revents = 0;
    int ready = poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
    if (ready == 0) return byte_timeout;
    if (ready < 0) return errno == EINTR ? byte_interrupted : byte_end;
    size_t room = k.source == KeySource::stream ? 1 : size_t(keyboard_buffer_size - k.byte_count);
    ssize_t n = read(k.fd, k.bytes + k.byte_count, room);
    if (n > 0) {
        k.byte_count += int(n);
        return 1;
    }
    if (n < 0 && errno == EINTR) return byte_interrupted;
    mark_ended(k);
    return byte_end;
}

// The byte at index of the buffer, reading as needed; or a byte_ code.
int byte_at(Keyboard& k, int index, int timeout_ms) {
    while (k.byte_count <= index) {
        if (index >= keyboard_buffer_size) return byte_end;
        int r = fill(k, timeout_ms);
        if (r < 0) return r;
    }
    return k.bytes[index];
}

// The rest of a sequence: an interrupted wait is simply repeated, so a
// signal never splits a sequence into keys.
int next_byte_at(Keyboard& k, int index, int timeout_ms) {
    int b;
    do {
        b = byte_at(k, index, timeout_ms);
    } while (b == byte_interrupted);
    return b;
}

void consume(Keyboard& k, int count) {
    if (count > k.byte_count) count = k.byte_count;
    memmove(k.bytes, k.bytes + count, size_t(k.byte_count - count));
    k.byte_count -= count;
}

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

void apply_report(Keyboard& k, int b, int x, int y, bool press) {
    MouseTrack& m = k.mouse;
    m.column = clamp(x - 1, 0, 79);
    m.row = clamp(y - 1 - k.row_offset, 0, 24);
    if (b & 64) return;  // the wheel: no button of the PC's mouse
    if (b & 32) return;  // motion: the position only
    int button = b & 3;
    if (button == 3) {   // a release without its button (legacy form)
        if (!press) m.buttons = 0;
        return;
    }
    const uint8_t bits[3] = {mouse_left, mouse_middle, mouse_right};
    if (!press) {
        m.buttons = uint8_t(m.buttons & ~bits[button]);
        return;
    }
    m.buttons = uint8_t(m.buttons | bits[button]);
    if (button == 1) return;
    int i = button == 0 ? 0 : 1;
    if (m.presses[i] < 0xFFFF) ++m.presses[i];
    m.press_column[i] = m.column;
    m.press_row[i] = m.row;
}

// Reads "b;x;yM" (or m) from index on: the length of the report's tail, or 0
// when the bytes are no report.
int parse_report(Keyboard& k, int index, int timeout_ms, int numbers[3], bool* press) {
    int at = index;
    for (int n = 0; n < 3; ++n) {
        int value = 0;
        int digits = 0;
        int c;
        for (;;) {
            c = next_byte_at(k, at, timeout_ms);
            if (c < '0' || c > '9') break;
            if (++digits > report_digits) return 0;
            value = value * 10 + (c - '0');
            ++at;
        }
        if (digits == 0) return 0;
        numbers[n] = value;
        char expected = n < 2 ? ';' : 0;
        if (n < 2) {
            if (c != expected) return 0;
        } else {
            if (c != 'M' && c != 'm') return 0;
            *press = c == 'M';
        }
        ++at;
    }
    return at - index;
}

// A stream or memory source: strict decoding.
Event decode_stream(Keyboard& k, int timeout_ms) {
    int b = byte_at(k, 0, timeout_ms);
    if (b == byte_end) return {EventKind::end, 0};
    if (b == byte_timeout) return {EventKind::none, 0};
    if (b == byte_interrupted) return {EventKind::interrupted, 0};
    if (b == 0) {
        int s = next_byte_at(k, 1, -1);
        if (s < 0) {  // a lone 0 at the end of the input
            consume(k, 1);
            return {EventKind::end, 0};
        }
        consume(k, 2);
        return {EventKind::key, key_extended + s};
    }
    if (b == 27 && next_byte_at(k, 1, -1) == '[' && next_byte_at(k, 2, -1) == '<') {
        int numbers[3];
        bool press = false;
        int tail = parse_report(k, 3, -1, numbers, &press);
        if (tail > 0) {
            consume(k, 3 + tail);
            apply_report(k, numbers[0], numbers[1], numbers[2], press);
            return {EventKind::mouse, 0};
        }
    }
    consume(k, 1);
    return {EventKind::key, b};
}

int take_byte(Keyboard& k, int timeout_ms) {
    int b = next_byte_at(k, 0, timeout_ms);
    if (b >= 0) consume(k, 1);
    return b;
}

constexpr int no_key = -1;

int sequence_byte(void* context) { return take_byte(*static_cast<Keyboard*>(context), sequence_wait_ms); }

// ESC [ has been taken: a mouse report or a key's control sequence.
Event decode_control_sequence(Keyboard& k) {
    int c = take_byte(k, sequence_wait_ms);
    if (c == '<') {
        int numbers[3];
        bool press = false;
        int tail = parse_report(k, 0, sequence_wait_ms, numbers, &press);
        if (tail > 0) {
            consume(k, tail);
            apply_report(k, numbers[0], numbers[1], numbers[2], press);
            return {EventKind::mouse, 0};
        }
    }
    int key = vt_control_sequence_key(c, sequence_byte, &k, no_key);
    return key == no_key ? Event{EventKind::none, 0} : Event{EventKind::key, key};
}

// A UTF-8 character whose lead byte b has been taken.
Event decode_utf8(Keyboard& k, int b) {
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    uint32_t code = uint32_t(b) & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
    for (int i = 0; i < more; ++i) {
        int c = next_byte_at(k, 0, sequence_wait_ms);
        if (c < 0x80 || c > 0xBF) return {EventKind::none, 0};  // c stays as the next key
        consume(k, 1);
        code = (code << 6) | uint32_t(c & 0x3F);
    }
    uint8_t byte = 0;
    if (!zok::unicode_to_cp437(code, &byte) || byte < 0x20) return {EventKind::none, 0};
    return {EventKind::key, byte};
}

Event decode_terminal(Keyboard& k, int timeout_ms) {
    int b = byte_at(k, 0, timeout_ms);
    if (b == byte_end) return {EventKind::end, 0};
    if (b == byte_timeout) return {EventKind::none, 0};
    if (b == byte_interrupted) return {EventKind::interrupted, 0};
    consume(k, 1);
    if (b == 27) {
        int c = next_byte_at(k, 0, sequence_wait_ms);
        if (c < 0 || c == key_escape) return {EventKind::key, key_escape};  // a second ESC stays
        consume(k, 1);
        if (c == '[') return decode_control_sequence(k);
        if (c == 'O') {
            c = take_byte(k, sequence_wait_ms);
            if (c >= 'P' && c <= 'S') return {EventKind::key, key_f1 + (c - 'P')};
            int key = vt_letter_key(c, no_key);
            return key == no_key ? Event{EventKind::none, 0} : Event{EventKind::key, key};
        }
        return {EventKind::none, 0};  // ESC + character: an Alt combination, no PC key
    }
    if (b == k.erase_char) return {EventKind::key, key_backspace};
    if (b == 0) return {EventKind::none, 0};
    if (b >= 0x80 && k.utf8) {
        if (b < 0xC2 || b > 0xF4) return {EventKind::none, 0};
        return decode_utf8(k, b);
    }
    return {EventKind::key, b};
}

// Decodes one event. A terminal sequence that names no key gives none; the
// caller reads on.
Event decode(Keyboard& k, int timeout_ms) {
    return k.source == KeySource::terminal ? decode_terminal(k, timeout_ms)
                                           : decode_stream(k, timeout_ms);
}

bool queue_key(Keyboard& k, int key) {
    if (k.queue_count >= keyboard_queue_size) return false;
    k.queue[k.queue_count++] = key;
    return true;
}

void open_common(Keyboard& k, KeySource source) {
    memset(&k, 0, sizeof k);
    k.source = source;
    k.fd = -1;
    k.erase_char = -1;
}

} // namespace

void keyboard_open_memory(Keyboard& k, const uint8_t* bytes, size_t size) {
    open_common(k, KeySource::memory);
    k.memory = bytes;
    k.memory_size = bytes ? size : 0;
}

void keyboard_open_stream(Keyboard& k, int fd) {
    open_common(k, KeySource::stream);
    k.fd = fd;
}

void keyboard_open_terminal(Keyboard& k, int row_offset, int erase_char, bool utf8) {
    open_common(k, KeySource::terminal);
    k.fd = 0;
    k.row_offset = row_offset;
    k.erase_char = erase_char;
    k.utf8 = utf8;
}

bool keyboard_key_waiting(Keyboard& k) {
    if (k.queue_count > 0) return true;
    for (;;) {
        Event e = decode(k, 0);
        if (e.kind == EventKind::key) return queue_key(k, e.key);
        // A terminal sequence that named no key: look at what follows it.
        if (e.kind == EventKind::none && k.byte_count > 0) continue;
        return false;
    }
}

KeyRead keyboard_read_key(Keyboard& k, int* key) {
    if (k.queue_count > 0) {
        *key = k.queue[0];
        --k.queue_count;
        memmove(k.queue, k.queue + 1, sizeof k.queue[0] * size_t(k.queue_count));
        return KeyRead::key;
    }
    for (;;) {
        Event e = decode(k, -1);
        switch (e.kind) {
        case EventKind::key:
            *key = e.key;
            return KeyRead::key;
        case EventKind::end:
            return KeyRead::end_of_input;
        case EventKind::interrupted:
            return KeyRead::interrupted;
        default:
            break;
        }
    }
}

bool keyboard_take_event(Keyboard& k) {
    if (k.queue_count >= keyboard_queue_size) return false;
    Event e = decode(k, 0);
    if (e.kind == EventKind::key) return queue_key(k, e.key);
    return e.kind == EventKind::mouse || (e.kind == EventKind::none && k.byte_count > 0);
}

uint16_t keyboard_take_presses(Keyboard& k, int button) {
    if (button < 0 || button > 1) return 0;
    uint16_t n = k.mouse.presses[button];
    k.mouse.presses[button] = 0;
    return n;
}

bool keyboard_ended(const Keyboard& k) {
    return k.ended && k.queue_count == 0 && k.byte_count == 0;
}

void keyboard_wait(Keyboard& k, Clock& c, int ms) {
    if (ms <= 0 || k.queue_count > 0 || k.byte_count > 0) return;
    if (k.source == KeySource::memory || k.ended) {
        if (k.source != KeySource::memory || k.memory_at >= k.memory_size) clock_sleep_ms(c, ms);
        return;
    }
    struct pollfd p;
    p.fd = k.fd;
    p.events = POLLIN;
    p.revents = 0;
    poll(&p, 1, ms);
}

} // namespace platform
