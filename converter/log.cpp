// log.cpp - screen output and the log file.
//
// The log is opened and closed for every entry, so nested runs and workers
// of the converter, which write to the same file, never hold it open
// against each other, and an entry is on disk as soon as it is written.
// An entry is written whole in one append: a failure's line together with
// what the failing program said. Lines end in a bare line feed, as text
// files do here.
#include <cstdio>

#include "archive/ascii.h"
#include "archive/cp437.h"
#include "converter/converter.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file_update.h"
#include "platform/local_date.h"
#include "platform/path.h"
#include "platform/system.h"

namespace zokconv {

void screen(const Run& run, const std::string& text) {
    if (!run.output_is_terminal) {
        platform::console_write(text.data(), text.size());
        return;
    }
    // Names found on disk may hold control bytes: on a terminal they show as
    // the PC's glyphs, never as raw sequences.
    std::string shown;
    for (char c : text) {
        unsigned char u = (unsigned char)c;
        bool passes = c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\a';
        if (zok::is_ascii_control(u) && !passes) {
            char glyph[3];
            shown.append(glyph, zok::utf8_encode(zok::cp437_glyph(u), glyph));
        } else {
            shown += c;
        }
    }
    platform::console_write(shown.data(), shown.size());
}

std::string log_stamp(const LocalStamp& when, int date_order) {
    int a = when.month, b = when.day, c = when.year % 100;
    if (date_order == platform::date_order_day_first) {
        a = when.day;
        b = when.month;
    } else if (date_order == platform::date_order_year_first) {
        a = when.year % 100;
        b = when.month;
        c = when.day;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d - ", a, b, c, when.hour,
                  when.minute, when.second);
    return text;
}

void write_log(Run& run, const std::string& message) {
    if (run.first_problem.empty()) {
        run.first_problem = message;
        while (!run.first_problem.empty() && run.first_problem.back() == '\n')
            run.first_problem.pop_back();
    }
    platform::File f;
    platform::IoStatus status = platform::file_open_append(run.log_file_name.c_str(), &f);
    if (status == platform::IoStatus::not_found &&
        platform::make_parent_directories(run.log_file_name.c_str()) == platform::IoStatus::ok)
        status = platform::file_open_append(run.log_file_name.c_str(), &f);
    if (status != platform::IoStatus::ok) {
        screen(run, "\nCannot open log file " + run.log_file_name);
        return;
    }
    platform::LocalDateTime now = platform::local_now();
    LocalStamp when{now.year, now.month, now.day, now.hour, now.minute, now.second};
    std::string entry = log_stamp(when, platform::locale_date_order());
    if (!run.log_tag.empty()) entry += "[" + run.log_tag + "] ";
    entry += message;
    size_t written = 0;
    platform::file_write(f, entry.data(), entry.size(), &written);
    platform::file_close(&f);
}

std::string program_output_lines(const std::string& output, bool cut) {
    if (output.empty()) return std::string();
    std::string lines = cut ? "  [...]\n" : "";
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines += "  " + line + "\n";
        at = end + 1;
    }
    return lines;
}

void report(Run& run, const std::string& text) {
    screen(run, "\n" + text);
    write_log(run, text + "\n");
}

std::string log_name_for(const std::string& program_path) {
    size_t dot = platform::path_extension_dot(program_path);
    return (dot == std::string::npos ? program_path : program_path.substr(0, dot)) + ".LOG";
}

std::string default_log_path(const std::string& config_path, const std::string& current_folder,
                             const std::string& program_path) {
    const std::string name = platform::path_last_part(log_name_for(program_path));
    if (platform::path_folder(config_path) == current_folder)
        return platform::path_join(current_folder, name);
    std::string state;
    if (platform::user_state_directory(&state))
        return platform::path_join(platform::path_join(state, "zok"), name);
    return platform::path_join(current_folder, name);
}

} // namespace zokconv
