// progress.h - what zok a, x and t show of long work on a terminal: the
// share of the bytes done and the name at hand, redrawn a few times a
// second on standard error, and one summary line at the end.
//
// Only the display depends on time: the work reports its bytes as it goes,
// and whether a line is drawn for a report is decided by the clock, never
// what is written to the archive or the disk. Nothing is shown when
// standard error is no terminal or -q asks for quiet, so scripts and logs
// see exactly what they saw before.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace zok_cli {

struct Progress {
    bool on = false;
    int columns = 0;
    uint64_t total = 0;  // bytes the work will take
    uint64_t done = 0;
    std::string name;    // of the entry at hand, as shown
    platform::Clock clock;
    int64_t drawn_at = 0;
    bool drawn = false;
};

// Starts the display for work of total bytes; off unless wanted and
// standard error is a terminal.
void progress_start(Progress* p, bool wanted, uint64_t total);

// The entry at hand.
void progress_name(Progress* p, const std::string& name);

// Bytes done so far (progress_add: more of them); the line is redrawn when
// the last drawing is a fifth of a second old.
void progress_set(Progress* p, uint64_t done);
void progress_add(Progress* p, uint64_t bytes);

// Takes the line off the screen before other output; the next report
// draws it again.
void progress_hide(Progress* p);

// Replaces the line by the summary: entries, bytes in and out, the share
// out is of in (packed of unpacked), and the time taken.
void progress_finish(Progress* p, uint64_t entries, uint64_t bytes_in, uint64_t bytes_out,
                     bool out_is_packed);

// The summary line, without its line end (for tests of its form too).
std::string progress_summary(uint64_t entries, uint64_t bytes_in, uint64_t bytes_out,
                             bool out_is_packed, int64_t milliseconds);

} // namespace zok_cli
