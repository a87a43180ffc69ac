// commands_system.cpp - the commands that reach outside the screen: DELAY,
// SOUND, EXEC, SYSTEM and GETDFREE.
//
// EXEC runs a program from an argument vector (no shell: the argument text
// is split into words at blanks, double quotes group a word), found in the
// current directory and then along PATH with .COM and .EXE tried. SYSTEM
// hands its text to the command interpreter, which is its purpose. Both
// give the terminal to the child in its normal mode and take it back
// afterwards, redrawing the screen the child may have written over. A text
// that does not fit (a joined command line over 255 characters, a program
// name over 79) is refused rather than cut, since a cut command line could
// run something else: EXEC gives -1 and SYSTEM runs nothing.
#include <cstring>
#include <string>
#include <vector>

#include "archive/dos_name.h"
#include "installer/commands.h"
#include "installer/destination.h"
#include "installer/events.h"
#include "installer/screen_ui.h"
#include "installer/variables.h"
#include "platform/disk_space.h"
#include "platform/run.h"
#include "platform/system.h"
#include "platform/terminal_session.h"

namespace installer {

namespace {

constexpr size_t longest_command_line = 255;
constexpr size_t longest_program_name = 79;
// A tone lasted at most this long on the PC (a 16-bit count of milliseconds).
constexpr int32_t longest_tone_ms = 65535;

// Texts 0 to count - 1 joined with nothing between them; false when longer
// than a command line.
bool join_texts(const Installer& s, char* out) {
    size_t used = 0;
    for (int i = 0; i < s.arguments.count; ++i) {
        const char* text = s.arguments.entries[i].text;
        size_t n = strlen(text);
        if (used + n > longest_command_line) return false;
        memcpy(out + used, text, n);
        used += n;
    }
    out[used] = '\0';
    return true;
}

int run_child(Installer& s, const std::vector<std::string>& argv) {
    bool terminal = s.screen->backend == platform::ScreenBackend::terminal;
    if (terminal) {
        flush_screen(s);
        platform::terminal_session_suspend();
    }
    platform::ProgramSearch search;
    // The child has the terminal and its signal keys, in a process group of
    // its own; a request to end the installer that comes meanwhile goes to
    // that group, and the installer ends through its own exit once the
    // child has gone.
    int result = platform::run_program_words(argv, search, nullptr, nullptr, platform::ChildGroup::own);
    if (terminal) {
        platform::terminal_session_resume();
        platform::screen_redraw(*s.screen);
    }
    return result;
}

// The program name is the leading run of printable characters other than
// blank and '/'; the rest, after blanks, is its argument text.
int exec_program(Installer& s, const char* command_line) {
    if (!s.programs_allowed) return -1;
    const char* p = command_line;
    size_t n = 0;
    while (p[n] >= 33 && p[n] <= 126 && p[n] != '/') ++n;
    if (n == 0 || n > longest_program_name) return -1;
    char dos_name[longest_program_name + 1];
    memcpy(dos_name, p, n);
    dos_name[n] = '\0';
    char name[path_capacity];
    if (!destination_to_path(dos_name, name, sizeof name)) return -1;
    p += n;
    while (*p == ' ' || *p == '\t') ++p;
    std::vector<std::string> argv = platform::split_command_words(p);
    argv.insert(argv.begin(), std::string(name));
    return run_child(s, argv);
}

int32_t free_space(const Installer& s, int32_t drive) {
    const char* prefix = s.settings.destination_prefix;
    if (drive != 0 && drive != zok::dos_drive_number(prefix)) return -1;
    char path[path_capacity];
    if (!destination_to_path(prefix, path, sizeof path)) return -1;
    int64_t bytes = platform::free_disk_space(path);
    if (bytes < 0) return -1;
    return bytes > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(bytes);
}

} // namespace

void command_delay(Installer& s) {
    int32_t ms = s.arguments.entries[0].number;
    int32_t ticks = 0;
    if (ms != 0) ticks = int32_t(uint32_t(ms) * 182u) / 10000 + 1;
    wait_key_or_click(s, ticks);
}

void command_sound(Installer& s) {
    // There is no speaker to sound; the tones keep their durations.
    flush_screen(s);
    for (int i = 0; i < s.arguments.count; i += 2) {
        int32_t ms = i + 1 < s.arguments.count ? s.arguments.entries[i + 1].number : 0;
        if (ms > longest_tone_ms) ms = longest_tone_ms;
        int64_t end = platform::clock_ms(*s.clock) + (ms > 0 ? ms : 0);
        for (;;) {
            if (service_signals(s)) return;
            int64_t left = end - platform::clock_ms(*s.clock);
            if (left <= 0) break;
            platform::clock_sleep_ms(*s.clock, left > 1000 ? 1000 : left);
        }
    }
}

void command_exec(Installer& s, const char* target) {
    char line[longest_command_line + 1];
    int result = join_texts(s, line) ? exec_program(s, line) : -1;
    set_cursor_type(s, platform::CursorShape::hidden);
    set_number_variable(s, target, result);
}

void command_system(Installer& s) {
    char line[longest_command_line + 1];
    if (join_texts(s, line) && s.programs_allowed) {
        const char* shell = platform::environment_value("COMSPEC");
        std::vector<std::string> argv = {shell ? shell : "/bin/sh", "-c", line};
        run_child(s, argv);
    }
    set_cursor_type(s, platform::CursorShape::hidden);
}

void command_getdfree(Installer& s, const char* target) {
    const int32_t drive = s.arguments.count > 0 ? s.arguments.entries[0].number
                                                : zok::dos_drive_number(s.settings.destination_prefix);
    s.run.quiet_critical_errors = true;
    int32_t result = free_space(s, drive);
    s.run.quiet_critical_errors = false;
    set_number_variable(s, target, result);
}

} // namespace installer
