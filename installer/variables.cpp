// variables.cpp - the variable table, numbers, assignment and comparison.
//
// The table is one block grown by one record for each new name, searched
// linearly, as small scripts need nothing more. Arithmetic is 32-bit with
// wrap-around; the two cases that have no 32-bit result are settled here:
// division or remainder by zero gives 0, and the most negative number
// divided by -1 wraps to itself (remainder 0), where the processor would
// trap.
#include "installer/variables.h"

#include <cstdlib>
#include <cstring>

#include "installer/events.h"
#include "archive/ascii.h"
#include "installer/interpreter.h"

namespace installer {

namespace {

// Copies at most capacity - 1 characters of text and terminates.
void copy_cut(char* out, const char* text, size_t capacity) {
    size_t n = strlen(text);
    // One byte is kept for the terminator: 200 characters copied into 128 bytes leave 127.
    if (n >= capacity) n = capacity - 1;
    memcpy(out, text, n);
    out[n] = '\0';
}

bool same_name(const char* stored, const char* name) {
    // Stored names were cut to 31 characters, so comparing more would keep a longer name from ever
    // matching its own record. A shorter name still differs at its terminator.
    return strncmp(stored, name, name_capacity - 1) == 0;
}

// The result points into the table's block, which set_variable may move when it adds a name; don't
// hold it across such a call.
Variable* lookup(const Installer& s, const char* name) {
    for (int i = 0; i < s.variables.count; ++i)
        if (same_name(s.variables.records[i].name, name)) return &s.variables.records[i];
    return nullptr;
}

void set_destination(Installer& s, const char* value, char* stored) {
    size_t n = strlen(value);
    // Filled before the early returns below, so the variable has its text even when the
    // destination is empty or too long.
    copy_cut(stored, value, value_capacity);
    char* prefix = s.settings.destination_prefix;
    s.settings.destination_too_long = false;
    if (n == 0) {
        prefix[0] = '\0';
        return;
    }
    // "C:\APP" gets a backslash, while "C:" and "C:\" stay as they are. The empty value has
    // already returned, so n - 1 is a valid index.
    bool add = value[n - 1] != '\\' && value[n - 1] != ':';
    // The added backslash counts: 127 characters fit if they end in '\' or ':', otherwise 127 + 1
    // reaches 128 and leaves no room for the terminator.
    if (n + (add ? 1 : 0) >= size_t(value_capacity)) {
        // Cut, the prefix would name another directory: the installation
        // refuses it instead.
        s.settings.destination_too_long = true;
        copy_cut(prefix, value, value_capacity);
        return;
    }
    memcpy(prefix, value, n);
    if (add) prefix[n++] = '\\';
    prefix[n] = '\0';
    // The script reads DestDir back with the added backslash.
    copy_cut(stored, prefix, value_capacity);
}

const char* const colour_names[16] = {
    "BLACK", "BLUE", "GREEN", "CYAN", "RED", "MAGENTA", "BROWN", "LIGHTGRAY",
    "DARKGRAY", "LIGHTBLUE", "LIGHTGREEN", "LIGHTCYAN", "LIGHTRED", "LIGHTMAGENTA", "YELLOW",
    "WHITE"};

} // namespace

void set_variable(Installer& s, const char* name, const char* value) {
    if (name == nullptr || name[0] == '\0') return;
    // The value is copied here before the table can grow, so a caller may pass a text that lies in
    // the table itself: realloc below may free the block it points into.
    char stored[value_capacity];
    if (strcmp(name, "DestDir") == 0)
        set_destination(s, value, stored);
    else
        copy_cut(stored, value, value_capacity);

    Variable* v = lookup(s, name);
    if (v == nullptr) {
        if (s.variables.count >= max_variables) {
            raise_error(s, InstallError::out_of_memory);
            return;
        }
        Variable* grown = static_cast<Variable*>(
            realloc(s.variables.records, sizeof(Variable) * size_t(s.variables.count + 1)));
        if (grown == nullptr) {
            raise_error(s, InstallError::out_of_memory);
            return;
        }
        s.variables.records = grown;
        v = &grown[s.variables.count++];
        copy_cut(v->name, name, name_capacity);
    }
    memcpy(v->value, stored, sizeof v->value);
}

void set_number_variable(Installer& s, const char* name, int32_t value) {
    // The longest number, -2147483648, takes 11 characters and the terminator.
    char text[12];
    format_number(value, text);
    set_variable(s, name, text);
}

bool get_variable(const Installer& s, const char* name, char* out) {
    const Variable* v = lookup(s, name);
    if (v == nullptr) {
        out[0] = '\0';
        return false;
    }
    memcpy(out, v->value, value_capacity);
    return true;
}

const char* find_variable(const Installer& s, const char* name) {
    const Variable* v = lookup(s, name);
    return v ? v->value : nullptr;
}

int32_t number_of(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p == ' ' || (*p >= 9 && *p <= 13)) ++p;
    // Just one sign is taken, so "--5" has no digits after it and gives 0.
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    uint32_t value = 0;
    // Unsigned arithmetic wraps without undefined behaviour: "4294967297" gives 1. Reading stops
    // at the first character that is no digit, so "12abc" gives 12.
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + uint32_t(*p - '0');
    if (negative) value = 0u - value;
    return int32_t(value);
}

void format_number(int32_t value, char* out) {
    char digits[12];
    int n = 0;
    // Negated as unsigned because -2147483648 has no positive counterpart in int32_t; its
    // magnitude 2147483648 fits here.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    // The digits come out last first (305 gives '5', '0', '3') and are reversed below. The body
    // runs at least once, so that 0 yields "0".
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int at = 0;
    if (value < 0) out[at++] = '-';
    while (n > 0) out[at++] = digits[--n];
    out[at] = '\0';
}

void evaluate_assignment(const Installer& s, char* value) {
    const ArgumentList& a = s.arguments;
    char op = a.entries[1].text[0];
    // Only the first character of the middle argument is looked at, so a text such as "-old"
    // counts as a minus.
    bool arithmetic = a.count == 3 && (op == '+' || op == '-' || op == '*' || op == '/' || op == '%');
    if (!arithmetic) {
        // One, two, four or more arguments, or three without an operator
        // between them: the first argument's text.
        copy_cut(value, a.entries[0].text, value_capacity);
        return;
    }
    // Sums, differences and products use the unsigned copies, where overflow is defined:
    // 2147483647 + 1 becomes -2147483648. Division needs the signed ones and truncates towards
    // zero: -7 / 2 is -3, -7 % 2 is -1.
    uint32_t l = uint32_t(a.entries[0].number);
    uint32_t r = uint32_t(a.entries[2].number);
    int32_t ls = a.entries[0].number;
    int32_t rs = a.entries[2].number;
    int32_t result = 0;
    switch (op) {
    case '+': result = int32_t(l + r); break;
    case '-': result = int32_t(l - r); break;
    case '*': result = int32_t(l * r); break;
    case '/':
        if (rs == 0) result = 0;
        else if (rs == -1) result = int32_t(0u - l);
        else result = ls / rs;
        break;
    default:
        // A remainder by -1 is 0 for every number, so skipping the division loses nothing.
        if (rs == 0 || rs == -1) result = 0;
        else result = ls % rs;
        break;
    }
    format_number(result, value);
}

// The right side alone chooses the kind of comparison. If it starts with a digit or a sign, both
// sides count as numbers, so "abc" = "0" holds because a text without digits is 0.
bool evaluate_comparison(const Installer& s) {
    const Argument& left = s.arguments.entries[0];
    const char* op = s.arguments.entries[1].text;
    const Argument& right = s.arguments.entries[2];
    char first = right.text[0];
    if (first == '+' || first == '-' || (first >= '0' && first <= '9')) {
        int32_t l = left.number;
        int32_t r = right.number;
        // Equality and inequality go by the operator's first character, so "==" and "!=" work too;
        // the ordering operators must match exactly, and anything else is false.
        if (op[0] == '=') return l == r;
        if (op[0] == '!') return l != r;
        if (strcmp(op, ">") == 0) return l > r;
        if (strcmp(op, ">=") == 0) return l >= r;
        if (strcmp(op, "<") == 0) return l < r;
        if (strcmp(op, "<=") == 0) return l <= r;
        return false;
    }
    bool equal = zok::equal_ignoring_ascii_case(left.text, right.text);
    // Texts have no order here: with >, >=, < or <= the test is false, whatever the two sides are.
    return equal ? op[0] == '=' : op[0] == '!';
}

int colour_argument(const Installer& s, int index) {
    const Argument& a = s.arguments.entries[index];
    for (int i = 0; i < 16; ++i)
        if (zok::equal_ignoring_ascii_case(a.text, colour_names[i])) return i;
    // The cut keeps the sign of the 16-bit number: 65543 gives 7 and 65535 gives -1. A text that
    // is neither a name nor a number gives 0.
    return int16_t(uint16_t(uint32_t(a.number)));
}

void free_variables(Installer& s) {
    free(s.variables.records);
    // With a null block and a count of 0 the table is empty but usable: the next set_variable
    // allocates afresh, and a second call here does nothing.
    s.variables.records = nullptr;
    s.variables.count = 0;
}

} // namespace installer
