// ansi_text.h - the ANSI text renderer of archive comments and installer texts,
// and the plain self-extractor's comment printer.
//
// Comments may carry ESC [ sequences for cursor movement, clearing and
// colour. The renderer interprets that small set and draws everything else
// the way the PC's BIOS did, on the virtual text screen (screen.h), so the
// same code serves the terminal and the headless screen of the tests.
#pragma once

#include "platform/screen.h"

#include <cstdint>

namespace platform {

// Draws length bytes of text on the screen from its cursor on and leaves the
// cursor behind them; a terminal screen is flushed at the end. ESC [ starts a
// sequence of up to nine numbers (each taken modulo 256) and a command
// letter: H and f move to a position, A B C D move relative, 2J clears the
// screen, K clears to the end of the line, s and u save and restore the
// cursor, m sets attributes; other commands are dropped. A tab moves to the
// next multiple of 8 columns, and every other byte is drawn: bytes from 0x20
// on with the current attribute, control bytes through teletype output only.
// With colour_allowed 0, or on the monochrome screen, attributes are reduced
// to light grey keeping intensity and blink. A length of 0 leaves the screen
// untouched. Nothing carries over between calls but the screen itself.
// Untrusted: text is any bytes; nothing beyond length is read, and a sequence
// cut off by the end of the text is dropped and ends the drawing.
void render_ansi_text(Screen& screen, const uint8_t* text, uint16_t length,
                      uint16_t colour_allowed);

// Shows an archive comment, up to its first 0x1A byte. On a terminal it is
// drawn with the renderer on a terminal screen (so its control bytes show as
// the PC's glyphs, never as raw sequences); otherwise the bytes go to standard
// output unchanged, except that the renderer's sequences are left out, so a
// redirected comment still shows its words.
void show_comment(const uint8_t* text, uint16_t length, bool to_terminal);

} // namespace platform
