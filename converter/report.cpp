// report.cpp - one JSON line per converted archive.
#include "converter/report.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/file_update.h"

namespace zokconv {

namespace {

// The length of the UTF-8 sequence at text[at], or 0 when none begins
// there (a stray byte, an overlong form, a surrogate, past U+10FFFF).
size_t utf8_sequence(const std::string& text, size_t at) {
    unsigned char c = (unsigned char)text[at];
    size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3
                  : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    uint32_t code = length == 1 ? c : c & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        unsigned char next = (unsigned char)text[at + i];
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        unsigned char c = (unsigned char)text[at];
        size_t length = utf8_sequence(text, at);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (length == 0 || c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            out += escaped;
            length = 1;
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out + "\"";
}

} // namespace

const char* report_outcome(StepResult result) {
    switch (result) {
    case StepResult::done: return "converted";
    case StepResult::kept: return "kept";
    case StepResult::skipped: return nullptr;
    case StepResult::failed:
    case StepResult::abort_run:
    case StepResult::unsafe_removal:
    case StepResult::limit_reached: break;
    }
    return "failed";
}

std::string report_line(const ArchiveReport& report) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", report.seconds);
    return "{\"path\":" + json_string(report.path) + ",\"outcome\":\"" + report.outcome +
           "\",\"old_size\":" + std::to_string(report.old_size) +
           ",\"new_size\":" + std::to_string(report.new_size) + ",\"seconds\":" + seconds +
           ",\"reason\":" + json_string(report.reason) + "}\n";
}

StepResult convert_and_report(Run& run, const std::string& path, const std::string& report_file) {
    run.first_problem.clear();
    platform::Clock clock;
    platform::clock_start(clock, false);
    ArchiveSizes sizes;
    StepResult result = convert_file(run, path, &sizes);
    const char* outcome = report_outcome(result);
    if (report_file.empty() || outcome == nullptr) return result;

    ArchiveReport report;
    report.path = path;
    report.outcome = outcome;
    report.old_size = sizes.old_size;
    report.new_size = result == StepResult::done || result == StepResult::kept ? sizes.new_size : 0;
    report.seconds = double(platform::clock_ms(clock)) / 1000.0;
    if (result != StepResult::done && result != StepResult::kept)
        report.reason = run.first_problem.empty() ? "not converted" : run.first_problem;
    std::string line = report_line(report);
    platform::File f;
    if (platform::file_open_append(report_file.c_str(), &f) != platform::IoStatus::ok) {
        screen(run, "\nCannot open report file " + report_file);
        return result;
    }
    size_t written = 0;
    platform::file_write(f, line.data(), line.size(), &written);
    platform::file_close(&f);
    return result;
}

} // namespace zokconv
