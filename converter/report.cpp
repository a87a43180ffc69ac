// report.cpp - one JSON line per converted archive.
#include "converter/report.h"

#include <cstdio>

#include "archive/ascii.h"
#include "archive/cp437.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/file_update.h"

namespace zokconv {

namespace {

std::string json_string(const std::string& text) {
    std::string out = "\"";
    // c_str: the terminator behind the text ends a sequence cut short.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.c_str());
    for (size_t at = 0; at < text.size();) {
        unsigned char c = (unsigned char)text[at];
        uint32_t code_point = 0;
        size_t length = zok::utf8_decode(bytes + at, &code_point); // 0 where none begins
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (length == 0 || zok::is_ascii_control(c)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            out += escaped;
            // The decoder gives 0 for an invalid byte; without this step of one the loop would
            // never get past it.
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

// The outcome goes in unescaped and must not be null, so it has to be a plain literal like those
// of report_outcome; path and reason may hold any bytes.
std::string report_line(const ArchiveReport& report) {
    char seconds[32];
    // The decimal point follows LC_NUMERIC. main sets LC_TIME alone, so it stays a point, as JSON
    // requires.
    std::snprintf(seconds, sizeof seconds, "%.3f", report.seconds);
    return "{\"path\":" + json_string(report.path) + ",\"outcome\":\"" + report.outcome +
           "\",\"old_size\":" + std::to_string(report.old_size) +
           ",\"new_size\":" + std::to_string(report.new_size) + ",\"seconds\":" + seconds +
           ",\"reason\":" + json_string(report.reason) + "}\n";
}

StepResult convert_and_report(Run& run, const std::string& path, const std::string& report_file) {
    // Emptied for each archive, or a failure here could be reported with the reason of an earlier
    // one.
    run.first_problem.clear();
    platform::Clock clock;
    platform::clock_start(clock, false);
    ArchiveSizes sizes;
    StepResult result = convert_file(run, path, &sizes);
    const char* outcome = report_outcome(result);
    // The result goes back unchanged whether or not a line gets written, because the caller
    // decides by it whether the run goes on.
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
