// log.cpp - screen output and the log file.
//
// The log is opened and closed for every line, so nested runs of the
// converter, which write to the same file, never hold it open against each
// other, and a line is on disk as soon as it is written. Lines end in a
// bare line feed, as text files do here.
#include <cstdio>

#include "converter/converter.h"
#include "platform/console.h"
#include "archive/cp437.h"
#include "platform/dir.h"
#include "platform/file_update.h"
#include "platform/local_date.h"
#include "platform/path.h"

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
        if ((u < 0x20 && !passes) || u == 0x7F) {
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

void write_log(const Run& run, const std::string& message) {
    platform::File f;
    if (platform::file_open_append(run.log_file_name.c_str(), &f) != platform::IoStatus::ok) {
        screen(run, "\nCannot open log file " + run.log_file_name);
        return;
    }
    platform::LocalDateTime now = platform::local_now();
    LocalStamp when{now.year, now.month, now.day, now.hour, now.minute, now.second};
    std::string line = log_stamp(when, platform::locale_date_order()) + message;
    size_t written = 0;
    platform::file_write(f, line.data(), line.size(), &written);
    platform::file_close(&f);
}

void write_log_output(const Run& run, const std::string& output, bool cut) {
    if (output.empty()) return;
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
    platform::File f;
    if (platform::file_open_append(run.log_file_name.c_str(), &f) != platform::IoStatus::ok) return;
    size_t written = 0;
    platform::file_write(f, lines.data(), lines.size(), &written);
    platform::file_close(&f);
}

void report(const Run& run, const std::string& text) {
    screen(run, "\n" + text);
    write_log(run, text + "\n");
}

std::string log_name_for(const std::string& program_path) {
    size_t dot = platform::path_extension_dot(program_path);
    return (dot == std::string::npos ? program_path : program_path.substr(0, dot)) + ".LOG";
}

std::string log_path_beside(const std::string& config_path, const std::string& program_path) {
    const std::string name = platform::path_last_part(log_name_for(program_path));
    std::string folder = platform::path_folder(config_path);
    if (folder.empty()) folder = ".";
    if (!platform::directory_is_writable(folder.c_str()) &&
        !platform::current_directory(&folder))
        folder = ".";
    return platform::path_join(folder, name);
}

} // namespace zokconv
