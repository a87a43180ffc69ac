// ansi_text.cpp - the ANSI text renderer and the comment printer.
//
// One reader of ESC [ sequences serves both the renderer and the printer
// that leaves them out of redirected output, so both agree byte for byte on
// where a sequence ends. The renderer's state lives in locals of one call:
// each call starts afresh with attribute 7 and a saved position of (0, 0).
// This code goes into the self-extractor stub: no containers, no allocation;
// the comment printer's screen is static, zero-filled storage.
#include "platform/ansi_text.h"

#include "platform/console.h"

#include <cstring>

namespace platform {

namespace {

constexpr int max_parameters = 9;

// The numbers of the sequence being read. At the start of each sequence the
// first two become 1; the others keep what an earlier sequence left, and only
// count decides which are used.
struct Sequence {
    uint8_t parameters[max_parameters];
    int count;
    uint8_t command;
};

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's foreground bits; the background is the same shifted by 4.
constexpr uint8_t pc_colour[8] = {0x00, 0x04, 0x02, 0x06, 0x01, 0x05, 0x03, 0x07};

// Reads the rest of a sequence; *at is just behind ESC [. False when the
// numbers or the command letter would lie beyond the end of the text.
bool read_sequence(const uint8_t* text, size_t length, size_t* at, Sequence* seq) {
    seq->parameters[0] = 1;
    seq->parameters[1] = 1;
    seq->count = 0;
    size_t i = *at;
    for (;;) {
        uint8_t value = 0;
        bool digits = false;
        while (i < length && text[i] >= '0' && text[i] <= '9') {
            value = uint8_t(value * 10 + (text[i] - '0'));
            digits = true;
            ++i;
        }
        if (i >= length) return false;
        // An empty number, or a tenth one (read but not kept), ends the list;
        // the byte after it is then the command letter, ';' included.
        if (!digits || seq->count >= max_parameters) break;
        seq->parameters[seq->count++] = value;
        if (text[i] != ';') break;
        ++i;
    }
    seq->command = text[i];
    *at = i + 1;
    return true;
}

uint8_t apply_attribute_code(uint8_t attribute, uint8_t code) {
    if (code == 1) return attribute | 0x08;
    if (code == 4) return 0x01;
    if (code == 5) return attribute | 0x80;
    if (code == 7) return 0x70;
    if (code == 8) return uint8_t((attribute & 0xF8) | ((attribute >> 4) & 0x07));
    if (code < 30) return 0x07;  // 0, 2, 3, 6 and 9 to 29
    if (code < 38) return uint8_t((attribute & 0xF8) | pc_colour[code - 30]);
    if (code >= 40 && code < 48) return uint8_t((attribute & 0x8F) | (pc_colour[code - 40] << 4));
    return attribute;  // 38, 39 and 48 on
}

// Without colour only light grey on black exists; intensity and blink stay,
// and a black foreground becomes plain light grey.
uint8_t effective_attribute(uint8_t attribute, bool colour) {
    if (colour) return attribute;
    if ((attribute & 0x07) == 0) return 0x07;
    return uint8_t((attribute & 0x88) | 0x07);
}

// A byte of text: from 0x20 on, the cell first gets the attribute, since
// teletype output keeps the attribute a cell had.
void draw_char(Screen& s, uint8_t c, uint8_t attribute) {
    if (c >= 0x20) screen_write_char(s, ' ', attribute, 1);
    screen_teletype(s, c);
}

} // namespace

void render_ansi_text(Screen& s, const uint8_t* text, uint16_t length, uint16_t colour_allowed) {
    if (length == 0) return;
    const int columns = screen_columns;
    const bool colour = colour_allowed != 0 && screen_is_colour(s);
    uint8_t attribute = 0x07;
    int saved_row = 0;
    int saved_column = 0;
    Sequence seq;
    memset(&seq, 0, sizeof seq);

    size_t at = 0;
    while (at < length) {
        uint8_t c = text[at++];
        if (c == 0x1B && at < length && text[at] == '[') {
            ++at;
            if (!read_sequence(text, length, &at, &seq)) break;
            int p1 = seq.parameters[0];
            int p2 = seq.parameters[1];
            int row = s.cursor_row;
            int column = s.cursor_column;
            switch (seq.command) {
            case 'H':
            case 'f':
                // A 0 gives position -1, which the screen clamps to 0.
                screen_set_cursor(s, p1 - 1, p2 - 1);
                break;
            case 'A': screen_set_cursor(s, row - p1, column); break;
            case 'B': screen_set_cursor(s, row + p1, column); break;
            case 'C':
                screen_set_cursor(s, row, column + p1 < columns ? column + p1 : columns - 1);
                break;
            case 'D': screen_set_cursor(s, row, column > p1 ? column - p1 : 0); break;
            case 'J':
                if (p1 == 2) {
                    // A fixed area of 26 rows and 81 columns, whatever the
                    // mode; the screen clips it to itself.
                    screen_blank(s, ScreenRect{0, 0, 25, 80}, 0x07);
                    screen_set_cursor(s, 0, 0);
                }
                break;
            case 'K': screen_write_char(s, ' ', attribute, columns - column); break;
            case 's':
                saved_row = row;
                saved_column = column;
                break;
            case 'u': screen_set_cursor(s, saved_row, saved_column); break;
            case 'm':
                for (int i = 0; i < seq.count; ++i)
                    attribute = apply_attribute_code(attribute, seq.parameters[i]);
                break;
            default: break;
            }
            continue;
        }
        uint8_t shown = effective_attribute(attribute, colour);
        if (c == '\t') {
            for (int n = 8 - s.cursor_column % 8; n > 0; --n) draw_char(s, ' ', shown);
            continue;
        }
        draw_char(s, c, shown);
    }
    screen_flush(s);
}

void show_comment(const uint8_t* text, uint16_t length, bool to_terminal) {
    if (length == 0) return;
    const void* end = memchr(text, 0x1A, length);
    if (end != nullptr) length = uint16_t(static_cast<const uint8_t*>(end) - text);
    if (length == 0) return;

    static Screen screen;
    if (to_terminal && screen_open_terminal(screen)) {
        render_ansi_text(screen, text, length, 1);
        screen_close(screen);
        return;
    }

    // The bytes as they are, less the sequences the renderer would take.
    size_t start = 0;
    size_t at = 0;
    while (at < length) {
        if (text[at] == 0x1B && at + 1 < length && text[at + 1] == '[') {
            console_write(text + start, at - start);
            at += 2;
            Sequence seq;
            if (!read_sequence(text, length, &at, &seq)) return;
            start = at;
            continue;
        }
        ++at;
    }
    console_write(text + start, at - start);
}

} // namespace platform
