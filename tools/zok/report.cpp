// report.cpp - zok's messages and output, written in one place.
#include "tools/zok/report.h"

#include <cstdarg>
#include <cstdio>

#include "platform/status_line.h"

namespace zok_cli {

void warn(const std::string& message) {
    platform::status_line_clear();
    std::fflush(stdout);
    std::fprintf(stderr, "zok: %s\n", message.c_str());
}

int complain(int code, const std::string& message) {
    warn(message);
    return code;
}

int usage(const std::string& message) {
    // The help line is part of the same message, so "zok: " stands in front of the first line
    // only.
    return complain(exit_usage, message + "\nTry 'zok -h' for help.");
}

void say(const char* format, ...) {
    // Nothing is flushed here: the text may wait in standard output's buffer until the next warn()
    // pushes it out.
    platform::status_line_clear();
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}

} // namespace zok_cli
