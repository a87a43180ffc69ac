// interpreter.cpp - lines, arguments and the order in which a line is
// processed.
//
// interpret_line follows one fixed sequence of steps (search filter, label
// search, command word, arguments, text-block marker, procedure skip, text
// block, IF skip, labels and assignments, procedure search, dispatch); the
// flags of the flow state decide at each step whether the line goes on.
// The order is what makes, for example, an ENDIF inside a text block never
// end an IF skip, so each step is written out in its place.
#include "installer/interpreter.h"

#include <cstdlib>
#include <cstring>

#include "archive/ascii.h"
#include "installer/events.h"
#include "installer/screen_ui.h"
#include "installer/text_console.h"
#include "installer/variables.h"

namespace installer {

namespace {

bool is_blank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

const char* skip_blanks(const char* p) {
    while (is_blank(uint8_t(*p))) ++p;
    return p;
}

uint8_t script_byte(const ScriptText& t, int32_t position) {
    return position >= 0 && position < t.total_length ? t.text[position] : 0;
}

bool is_operator(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '%'; }
bool is_relational(char c) { return c == '!' || c == '=' || c == '<' || c == '>'; }

// A text that an operator after it turns into a sign: one of < > ! = + - /
// * %, alone or followed by '='.
bool makes_sign(const char* previous) {
    char c = previous[0];
    if (!(is_relational(c) || is_operator(c))) return false;
    return previous[1] == '\0' || (previous[1] == '=' && previous[2] == '\0');
}

struct ArgumentText {
    char* text;
    int length;
};

void take(ArgumentText& a, char c) {
    if (a.length < argument_capacity - 1) a.text[a.length++] = c;
}

// The label at p is the name searched for, followed directly by ':'. A
// label longer than 31 characters matches on its first 31.
const char* label_end(const char* p, const char* name) {
    size_t n = strlen(name);
    if (strncmp(p, name, n) != 0) return nullptr;
    const char* q = p + n;
    if (n == name_capacity - 1)
        while (uint8_t(*q) > 32 && *q != ':') ++q;
    return *q == ':' ? q + 1 : nullptr;
}

bool same_procedure(const char* text, const char* name) {
    char cut[name_capacity];
    copy_name(cut, text);
    return zok::equal_ignoring_ascii_case(cut, name);
}

} // namespace

void copy_name(char* out, const char* name) {
    size_t n = strlen(name);
    if (n > name_capacity - 1) n = name_capacity - 1;
    memcpy(out, name, n);
    out[n] = '\0';
}

void run_script(Installer& s, const uint8_t* text, size_t length) {
    if (length > max_script_length) length = max_script_length;
    uint8_t* copy = static_cast<uint8_t*>(malloc(length + 1));
    if (copy == nullptr) {
        raise_error(s, InstallError::out_of_memory);
        return;
    }
    if (length > 0) memcpy(copy, text, length);
    copy[length] = 0;
    free(s.script.text);
    s.script.text = copy;
    s.script.total_length = int32_t(length);
    restart_reader(s);
    run_lines(s);
}

void restart_reader(Installer& s) {
    s.script.position = 0;
    s.script.remaining = s.script.total_length;
}

bool read_line(Installer& s) {
    ScriptText& t = s.script;
    if (t.text == nullptr || t.remaining <= 0) return false;
    t.line_start = t.position;
    int used = 0;
    for (;;) {
        uint8_t c = script_byte(t, t.position);
        if (c == '\n' || c == '\r' || c == 0 || t.remaining <= 0) break;
        --t.remaining;
        ++t.position;
        if (c == 0x1A) continue;  // the DOS end-of-file mark
        // A longer line is cut; the rest of it is read and dropped.
        if (used < line_capacity - 1) s.line[used++] = char(c);
    }
    s.line[used] = '\0';
    for (;;) {
        uint8_t c = script_byte(t, t.position);
        if ((c != '\n' && c != '\r' && c != 0) || t.remaining <= 0) break;
        --t.remaining;
        ++t.position;
    }
    return true;
}

bool run_lines(Installer& s) {
    bool search_over = false;
    while (!s.ending) {
        if (service_signals(s)) break;
        if (!read_line(s)) break;
        if (s.step_budget == 0) {
            exit_program(s, exit_step_budget);
            break;
        }
        if (s.step_budget > 0) --s.step_budget;
        // A script that works for a while (a loop, FileDone's lines) is
        // seen as it goes.
        flush_screen_when_due(s);
        interpret_line(s);
        if (!s.flow.procedure_search) search_over = true;
    }
    return search_over;
}

Command recognise_command(const char* p, const char** after) {
    for (int i = 0; i < command_count; ++i) {
        const char* word = command_words[i];
        size_t n = strlen(word);
        size_t k = 0;
        for (; k < n; ++k) {
            if (zok::ascii_upper(p[k]) != word[k]) break;
        }
        if (k == n && uint8_t(p[n]) <= 32) {
            *after = p + n;
            return Command(i);
        }
    }
    *after = p;
    return Command::none;
}

int parse_arguments(Installer& s, const char* start, bool substitute) {
    ArgumentList& list = s.arguments;
    memset(&list, 0, sizeof list);
    const char* p = start;
    int i = 0;
    for (; i < max_arguments; ++i) {
        p = skip_blanks(p);
        if (*p == '\0' || *p == ';') break;
        Argument& arg = list.entries[i];
        ArgumentText a = {arg.text, 0};
        bool quoted = *p == '"';
        bool relational = is_relational(*p);
        char leader = 0;
        while ((quoted && *p != '\0') || (uint8_t(*p) > 32 && *p != ',')) {
            char c = *p;
            if (quoted) {
                if (c == '"' && a.length > 0) {
                    if (p[1] == '"') {  // "" inside quotes: one quote
                        take(a, '"');
                        p += 2;
                    } else {
                        quoted = false;
                        take(a, '"');
                        ++p;
                    }
                    continue;
                }
                if (c == '\\' && p[1] != '\0') {
                    char e = p[1];
                    p += 2;
                    if (e == '\\') {
                        take(a, '\\');
                    } else if (e == 'b') {
                        take(a, 8);
                    } else if (e == 'n') {
                        take(a, 10);
                        take(a, 13);
                    } else if (e == 't') {
                        take(a, 9);
                    } else {
                        // Any other backslash stands for itself, so a DOS
                        // path such as "C:\APP" keeps its separators.
                        take(a, '\\');
                        take(a, e);
                    }
                    continue;
                }
                take(a, c);
                ++p;
                continue;
            }
            if (is_operator(c)) {
                if (a.length > 0 || leader != 0) break;
                leader = c;
                take(a, c);
                ++p;
                continue;
            }
            if (leader == '*' || leader == '/' || leader == '%') break;
            if (leader == '+' || leader == '-') {
                bool sign = i == 0 || makes_sign(list.entries[i - 1].text);
                if (!sign) break;
            }
            if (is_relational(c) != relational) break;
            take(a, c);
            ++p;
        }
        arg.text[a.length] = '\0';
        copy_name(arg.raw_name, arg.text);
        if (substitute) {
            const char* value = find_variable(s, arg.text);
            if (value != nullptr) {
                size_t n = strlen(value);
                memcpy(arg.text, value, n + 1);
            } else if (arg.text[0] == '"') {
                arg.quoted = true;
                size_t n = strlen(arg.text);
                if (n >= 2 && arg.text[n - 1] == '"') {
                    memmove(arg.text, arg.text + 1, n - 2);
                    arg.text[n - 2] = '\0';
                }
            }
        }
        arg.number = number_of(arg.text);
        p = skip_blanks(p);
        if (*p == ',') ++p;
    }
    list.count = i;
    return i;
}

void call_stack_push(Installer& s) {
    if (s.calls.depth >= call_stack_capacity) return;
    s.calls.points[s.calls.depth++] = {s.script.position, s.script.remaining};
}

void call_stack_pop(Installer& s) {
    if (s.calls.depth <= 0) return;
    const ReturnPoint& r = s.calls.points[--s.calls.depth];
    s.script.position = r.position;
    s.script.remaining = r.remaining;
}

void interpret_line(Installer& s) {
    if (s.ending) return;
    FlowState& f = s.flow;
    // The target of this line's assignment; a nested line has its own.
    char target[name_capacity] = "";

    // 1. A search tests the line with one substring search before parsing.
    if ((f.label_search || f.procedure_search) &&
        (strstr(s.line, f.search_name) == nullptr || f.text_block_marker))
        return;

    const char* p = s.line;
    int pass = 0;
    for (;;) {
        ++pass;
        p = skip_blanks(p);
        if (*p == '\0' || *p == ';') return;

        // 4. Label search: only a line that begins with the label counts.
        if (f.label_search) {
            const char* behind = label_end(p, f.search_name);
            if (behind == nullptr) return;
            f.label_search = false;
            p = behind;
            continue;
        }

        // 5, 6. Command word and arguments.
        const char* after = p;
        Command command = recognise_command(p, &after);
        int count = parse_arguments(s, after, command != Command::none || target[0] != '\0');

        // 7. Text-block marker: inside a block only OUTTEXT is a command.
        if (command == Command::OUTTEXT) {
            f.text_block_marker = count > 0 && zok::equal_ignoring_ascii_case(s.arguments.entries[count - 1].text, "ON");
        } else if (f.text_block_marker) {
            command = Command::none;
        }

        // 8. A procedure body passed over in sequence.
        if (f.skipping_procedure) {
            if (command == Command::ENDP) f.skipping_procedure = false;
            return;
        }

        // 9. The raw lines of an open text block.
        if (f.text_block_open && command != Command::OUTTEXT) return;

        // 10. Skipping after a false IF, counting nested IFs.
        if (f.if_skip_depth > 0) {
            if (command == Command::IF && f.if_skip_depth < 0xFFFF) ++f.if_skip_depth;
            if (command != Command::ENDIF) return;
        }

        // 11. No command word: a label prefix, an assignment, or an error.
        if (command == Command::none) {
            if (pass == 1 && strchr(s.arguments.entries[0].text, ':') != nullptr) {
                p = strchr(p, ':') + 1;
                continue;
            }
            bool assignment = (count > 2 && s.arguments.entries[1].text[0] == '=') || target[0] != '\0';
            if (!f.procedure_search && assignment) {
                if (target[0] == '\0') {
                    copy_name(target, s.arguments.entries[0].text);
                    const char* equals = strchr(s.line, '=');
                    // An empty target cannot hold a value; the line then
                    // has nothing to assign to and is reported below.
                    if (target[0] != '\0' && equals != nullptr) {
                        p = equals + 1;
                        continue;
                    }
                    target[0] = '\0';
                } else {
                    char value[value_capacity];
                    evaluate_assignment(s, value);
                    set_variable(s, target, value);
                    return;
                }
            }
        }

        // 12. A procedure search only looks for its PROC line.
        if (f.procedure_search) {
            if (command == Command::PROC && same_procedure(s.arguments.entries[0].text, f.search_name))
                f.procedure_search = false;
            return;
        }

        // 13. Dispatch in the script's window, cursor and colours. A
        // cursor outside the window (GOTOXY stores one) is ignored: the
        // cursor stays where the last command left it.
        const ScriptScreenState& v = s.view;
        select_window(s, v.left, v.top, v.right, v.bottom);
        goto_xy(s, v.cursor_column, v.cursor_row);
        set_colours(s, v.foreground, v.background);
        if (command == Command::none) {
            char message[80] = "Unknown command: ";
            size_t at = strlen(message);
            for (size_t k = 0; k < 50 && s.line[k] != '\0'; ++k) message[at++] = s.line[k];
            message[at] = '\0';
            message_box(s, "Error", message, 4, 90);
            return;
        }
        run_command(s, command, target);
        select_window(s, 1, 1, platform::screen_columns, platform::screen_rows);
        return;
    }
}

} // namespace installer
