// hidden_line.h - a line typed without echo: the password prompt of every
// program that reads enciphered entries.
//
// Keys come through console_key, so the terminal is in no-echo mode only
// for one key at a time and is restored on every exit path. What the user
// sees of the typing (stars, or nothing) and what happens at the length
// limit are options, because the self-extractor's prompt shows a star per
// character and ends by itself at its limit, while `zok` shows nothing and
// tells the user afterwards that the password is too long.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct HiddenLineOptions {
    size_t max_length = 128;         // characters kept
    bool end_when_full = false;      // the line ends by itself at max_length;
                                     // else further keys are dropped and counted
    bool show_stars = false;         // a '*' per character, "\b \b" per one taken
                                     // back, on standard output
    bool extended_keys_count = false;// an extended key is a character (its low
                                     // byte) instead of being passed over
};

enum class HiddenLineEnd : uint8_t {
    enter,         // Enter, or a line feed (a line read from a pipe)
    full,          // max_length characters with end_when_full
    end_of_input,  // standard input ended; the line holds what came before
};

struct HiddenLine {
    size_t length = 0;
    bool too_long = false;  // keys were dropped at max_length
    HiddenLineEnd end = HiddenLineEnd::enter;
};

// Reads keys into buffer (max_length + 1 bytes), zero-terminated. Backspace
// takes the last character back. Every other key is a character, control
// keys included, as DOS read them.
HiddenLine read_hidden_line(char* buffer, const HiddenLineOptions& options);

} // namespace platform
