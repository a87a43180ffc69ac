// progress.cpp - the progress line and the summary of zok's long commands.
#include "tools/zok/progress.h"

#include <cinttypes>
#include <cstdio>

#include "platform/status_line.h"

namespace zok_cli {

namespace {

constexpr int64_t redraw_ms = 200;

// UTF-8 text cut to at most width characters, counting each code point as
// one column.
std::string fitted(const std::string& text, size_t width) {
    // Continuation bytes (10xxxxxx) are skipped, so the cut falls on the first byte of a character
    // and never splits one. With width 3, "aébc" is cut at index 4: four bytes, three columns.
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((uint8_t(text[i]) & 0xC0) == 0x80) continue;
        if (characters == width) return text.substr(0, i);
        ++characters;
    }
    return text;
}

void draw(Progress* p) {
    // A total of 0 counts as complete, which also avoids dividing by zero. The cap below keeps the
    // number to three digits, so "100% " and its terminator fit in head.
    unsigned percent = p->total == 0 ? 100 : unsigned(p->done * 100 / p->total);
    if (percent > 100) percent = 100;
    char head[8];
    std::snprintf(head, sizeof head, "%3u%% ", percent);
    // The last column stays free: a full line would wrap on some terminals.
    std::string line = fitted(head + p->name, size_t(p->columns > 1 ? p->columns - 1 : 1));
    platform::status_line_show(line.data(), line.size());
    p->drawn = true;
    p->drawn_at = platform::clock_ms(p->clock);
}

} // namespace

void progress_start(Progress* p, bool wanted, uint64_t total) {
    *p = Progress();
    p->columns = wanted ? platform::status_line_columns() : 0;
    p->on = p->columns > 0;
    p->total = total;
    platform::clock_start(p->clock, false);
    // Dated one interval before the clock's start, so that the first progress_set draws without
    // waiting.
    p->drawn_at = -redraw_ms;
}

void progress_name(Progress* p, const std::string& name) {
    if (!p->on) return;
    p->name = name;
}

void progress_set(Progress* p, uint64_t done) {
    if (!p->on) return;
    // Stored even when no redraw is due, since progress_add builds on it and the next drawing
    // needs the full count.
    p->done = done;
    if (platform::clock_ms(p->clock) - p->drawn_at >= redraw_ms) draw(p);
}

void progress_add(Progress* p, uint64_t bytes) { progress_set(p, p->done + bytes); }

void progress_hide(Progress* p) {
    if (!p->on || !p->drawn) return;
    platform::status_line_clear();
    p->drawn = false;
    // The next report draws at once.
    p->drawn_at = platform::clock_ms(p->clock) - redraw_ms;
}

std::string progress_summary(uint64_t entries, uint64_t bytes_in, uint64_t bytes_out,
                             bool out_is_packed, int64_t milliseconds) {
    uint64_t packed = out_is_packed ? bytes_out : bytes_in;
    uint64_t unpacked = out_is_packed ? bytes_in : bytes_out;
    char ratio[16] = "";
    if (unpacked > 0)
        std::snprintf(ratio, sizeof ratio, " (%" PRIu64 "%%)", (packed * 100 + unpacked / 2) / unpacked);
    char text[160];
    // Tenths are cut, not rounded: 1290 ms shows as 1.2 s.
    std::snprintf(text, sizeof text,
                  "%" PRIu64 " %s, %" PRIu64 " bytes in, %" PRIu64 " bytes out%s, %" PRId64 ".%01" PRId64 " s",
                  entries, entries == 1 ? "entry" : "entries", bytes_in, bytes_out, ratio,
                  milliseconds / 1000, (milliseconds % 1000) / 100);
    return text;
}

void progress_finish(Progress* p, uint64_t entries, uint64_t bytes_in, uint64_t bytes_out,
                     bool out_is_packed) {
    if (!p->on) return;
    progress_hide(p);
    // Pending standard output has to appear before the summary, which goes to standard error.
    std::fflush(stdout);
    std::string line = progress_summary(entries, bytes_in, bytes_out, out_is_packed,
                                        platform::clock_ms(p->clock));
    std::fprintf(stderr, "%s\n", line.c_str());
    // Later reports do nothing until progress_start is called again.
    p->on = false;
}

} // namespace zok_cli
