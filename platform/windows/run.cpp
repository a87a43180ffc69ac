// run.cpp - program search along PATH and CreateProcessW with a wait.
//
// The search follows DOS habits (.COM and .EXE tried; the file systems
// ignore letter case themselves). The words are joined into the one
// command line a Windows program receives, quoted so that the C runtime's
// parsing (CommandLineToArgvW's rules) gives the program the same words
// back: a word with a blank, a tab or a quote is quoted, a quote inside is
// escaped with a backslash, and backslashes are doubled only where a quote
// follows them.
//
// A child shares the console: a Ctrl-C reaches it from the console itself,
// as a typed Ctrl-C reaches a POSIX child in the terminal's foreground.
// A request to end that comes from elsewhere (the console closing) or a
// watch that says stop ends the child, which is still waited for.
//
// Windows cannot copy a running program, so there are no workers here:
// the converter converts one archive after the other (workers_available).
#include "platform/run.h"
#include "platform/system.h"

#include "platform/windows/console_keys.h"
#include "platform/windows/wide.h"

#include <cstdlib>

namespace platform {

using namespace windows_detail;

namespace {

bool is_program_file(const std::string& path) {
    std::wstring wide;
    if (!path_to_wide(path.c_str(), &wide)) return false;
    DWORD a = GetFileAttributesW(wide.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool try_in(const std::string& directory, const std::string& name, std::string* path) {
    static const char* const suffixes[] = {"", ".COM", ".EXE"};
    std::string base = directory.empty() ? name : directory + "\\" + name;
    for (const char* suffix : suffixes) {
        std::string candidate = base + suffix;
        if (is_program_file(candidate)) {
            *path = candidate;
            return true;
        }
    }
    return false;
}

bool is_absolute(const std::string& p) {
    return (p.size() >= 3 && p[1] == ':' && (p[2] == '\\' || p[2] == '/')) ||
           (p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/'));
}

// One word as the C runtime of the child parses it back.
void append_quoted(std::wstring* line, const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        *line += word;
        return;
    }
    *line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') line->append(backslashes * 2 + 1, L'\\');
        else line->append(backslashes, L'\\');
        backslashes = 0;
        *line += c;
    }
    line->append(backslashes * 2, L'\\');
    *line += L'"';
}

// How long a wait sleeps between looks at a request to end.
constexpr DWORD look_interval_ms = 50;

struct Watching {
    HANDLE process;
    const ProgramWatch* watch;
    bool stopped = false;
    void check() {
        if (stopped) return;
        const Signal pending = pending_deferred_signal();
        const bool ending = pending != Signal::none && pending != Signal::interrupt;
        const bool watch_says_stop = watch && watch->keep_going && !watch->keep_going(watch->context);
        if (!ending && !watch_says_stop) return;
        stopped = true;
        TerminateProcess(process, UINT(signal_exit_code(Signal::terminate)));
    }
};

void collect_output(HANDLE pipe, ProgramOutput* output, Watching* watching) {
    char buffer[4096];
    for (;;) {
        watching->check();
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) break;  // closed
        if (available == 0) {
            WaitForSingleObject(watching->process, look_interval_ms / 5);
            continue;
        }
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) ||
            got == 0)
            break;
        program_output_add(output, buffer, got);
    }
}

HANDLE inheritable(HANDLE h) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

} // namespace

bool find_program(const std::string& name, const ProgramSearch& search, std::string* path) {
    if (name.empty()) return false;
    if (name.find_first_of("/\\:") != std::string::npos) return try_in(std::string(), name, path);
    if (!search.first_directory.empty() && is_absolute(search.first_directory) &&
        try_in(search.first_directory, name, path))
        return true;
    if (search.current_directory && try_in(".", name, path)) return true;
    const char* list = environment_value("PATH");
    if (list == nullptr) return false;
    std::string entries = list;
    size_t start = 0;
    while (start <= entries.size()) {
        size_t end = entries.find(';', start);
        if (end == std::string::npos) end = entries.size();
        std::string directory = entries.substr(start, end - start);
        start = end + 1;
        if (directory.empty()) continue;
        if ((is_absolute(directory) || search.relative_path_entries) && try_in(directory, name, path))
            return true;
    }
    return false;
}

int run_program_words(const std::vector<std::string>& argv, const ProgramSearch& search,
                      ProgramOutput* output, const ProgramWatch* watch, ChildGroup) {
    if (argv.empty()) return -1;
    std::string path;
    if (!find_program(argv[0], search, &path)) return -1;
    std::wstring application, line;
    if (!path_to_wide(path.c_str(), &application)) return -1;
    for (size_t i = 0; i < argv.size(); ++i) {
        std::wstring word;
        if (!to_wide(argv[i].c_str(), &word)) return -1;
        if (i > 0) line += L' ';
        append_quoted(&line, i == 0 ? application : word);
    }

    STARTUPINFOW start;
    ZeroMemory(&start, sizeof start);
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    HANDLE read_end = nullptr, write_end = nullptr, no_input = INVALID_HANDLE_VALUE;
    if (output) {
        output->text.clear();
        output->cut = false;
        SECURITY_ATTRIBUTES passed = {sizeof passed, nullptr, TRUE};
        if (!CreatePipe(&read_end, &write_end, &passed, 0)) return -1;
        SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
        no_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &passed,
                               OPEN_EXISTING, 0, nullptr);
        start.hStdInput = no_input;
        start.hStdOutput = write_end;
        start.hStdError = write_end;
    } else {
        start.hStdInput = inheritable(GetStdHandle(STD_INPUT_HANDLE));
        start.hStdOutput = inheritable(GetStdHandle(STD_OUTPUT_HANDLE));
        start.hStdError = inheritable(GetStdHandle(STD_ERROR_HANDLE));
    }
    PROCESS_INFORMATION child;
    BOOL started = CreateProcessW(application.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &start, &child);
    if (output) {
        CloseHandle(write_end);
        if (no_input != INVALID_HANDLE_VALUE) CloseHandle(no_input);
    }
    if (!started) {
        if (read_end) CloseHandle(read_end);
        return -1;
    }
    CloseHandle(child.hThread);
    Watching watching{child.hProcess, watch};
    if (output) {
        collect_output(read_end, output, &watching);
        CloseHandle(read_end);
    }
    for (;;) {
        watching.check();
        HANDLE both[2] = {child.hProcess, ending_request_event()};
        DWORD r = WaitForMultipleObjects(2, both, FALSE, look_interval_ms);
        if (r == WAIT_OBJECT_0) break;
        // A request already passed on, or one to pass on: look again soon.
        if (r == WAIT_OBJECT_0 + 1) WaitForSingleObject(child.hProcess, look_interval_ms);
    }
    DWORD code = 0;
    BOOL known = GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    return known ? int(code) : -1;
}

bool workers_available() { return false; }

bool start_worker(int (*)(void*), void*, Worker* out) {
    *out = Worker{};
    return false;
}

void watch_workers(Worker* const*, size_t, int wait_ms) { Sleep(DWORD(wait_ms)); }

void signal_worker(const Worker&, Signal) {}

} // namespace platform
