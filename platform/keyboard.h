// keyboard.h - keys and mouse reports for a full-screen program, from the
// terminal, from a byte stream or from bytes in memory.
//
// Every source is decoded into the same two kinds of events: keys (0 to 255
// for characters, 256 + PC scan code for extended keys, as DOS delivered
// them) and mouse reports (xterm's SGR form ESC [ < b ; x ; y M or m, with x
// and y 1-based cells, M a press, m a release). The decoded state of the
// mouse (buttons held, pointer cell, presses counted per button) is kept
// here for the installer's mouse services to query.
//
// A stream or memory source (a headless run, the tests) is decoded strictly:
// a 0 byte and the byte after it form an extended key, an SGR report is a
// mouse event, any other ESC is the Esc key. The terminal source also
// understands the escape sequences that terminals send for arrows, editing
// and function keys, turns the erase character into Backspace and a UTF-8
// typed character into its code page 437 byte (a character with none is
// dropped).
//
// Events are taken one at a time in the order they came: asking whether a
// key is waiting takes at most one mouse report from the front of the input
// and answers no for it, which makes runs from a key file replayable event
// by event. Decoded keys wait in a small queue until they are read.
//
// Untrusted: the bytes are whatever the user or a file sends; no sequence,
// however long or cut short, makes a read outside the buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

namespace platform {

enum class KeySource : uint8_t { memory, stream, terminal };

constexpr int keyboard_buffer_size = 64;
constexpr int keyboard_queue_size = 32;

// Button bits as the PC's mouse driver reported them.
constexpr uint8_t mouse_left = 0x01;
constexpr uint8_t mouse_right = 0x02;
constexpr uint8_t mouse_middle = 0x04;

struct MouseTrack {
    uint8_t buttons;        // held now
    int column;             // pointer cell, 0-based on the 80 x 25 screen
    int row;
    uint16_t presses[2];    // left, right: presses since keyboard_take_presses
    int press_column[2];    // cell of the last press of each
    int press_row[2];
};

struct Keyboard {
    KeySource source;
    int fd;
    const uint8_t* memory;
    size_t memory_size;
    size_t memory_at;
    uint8_t bytes[keyboard_buffer_size];  // read but not yet decoded
    int byte_count;
    bool ended;                           // no further byte will come
    int queue[keyboard_queue_size];       // decoded keys not yet read
    int queue_count;
    int erase_char;                       // terminal: the Backspace key's byte, -1 none
    bool utf8;                            // terminal: typed characters come as UTF-8
    int row_offset;                       // terminal row of screen row 0
    bool mouse_driver;                    // reports are expected (the PC's mouse driver)
    MouseTrack mouse;
};

void keyboard_open_memory(Keyboard& k, const uint8_t* bytes, size_t size);
void keyboard_open_stream(Keyboard& k, int fd);
// Standard input, which terminal_session_begin has made raw. row_offset is
// the terminal row where the 80 x 25 screen begins.
void keyboard_open_terminal(Keyboard& k, int row_offset, int erase_char, bool utf8);

// True when a key can be read at once. A mouse report at the front of the
// input is taken (it updates the mouse state) and the answer is no.
bool keyboard_key_waiting(Keyboard& k);

enum class KeyRead : uint8_t { key, end_of_input, interrupted };

// Waits for the next key, taking mouse reports on the way. interrupted: a
// signal arrived before a key did (nothing is lost; read again).
KeyRead keyboard_read_key(Keyboard& k, int* key);

// Takes one event that can be read at once: a mouse report updates the
// mouse, a key goes to the queue. False when nothing could be taken.
bool keyboard_take_event(Keyboard& k);

// Returns the press count of button (0 left, 1 right) and clears it.
uint16_t keyboard_take_presses(Keyboard& k, int button);

// True when the input has ended and no key is left to read.
bool keyboard_ended(const Keyboard& k);

// Waits up to ms milliseconds for input to arrive (at once when some is
// there already). A source that has ended or lives in memory lets the clock
// run out the time instead.
void keyboard_wait(Keyboard& k, Clock& c, int ms);

} // namespace platform
