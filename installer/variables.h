// variables.h - the script's variables, its assignment arithmetic, the IF
// comparison and colour arguments.
//
// Every value is a text of at most 127 characters; a number is read from a
// text wherever one is needed (leading blanks, a sign, decimal digits; no
// digits give 0) and written back as decimal text. Names are compared
// exactly, letter case included, and are significant to their first 31
// characters: a longer name is the same variable as its first 31 characters,
// wherever it is written, so a long name never creates a variable that
// cannot be read back.
#pragma once

#include <cstdint>

#include "installer/state.h"

namespace installer {

// Stores value under name (both cut to what a record holds). An empty name
// does nothing. DestDir also sets the destination of the installation, with
// a '\' appended unless the value is empty or ends in '\' or ':'. A new name
// beyond the table's 409 records raises error 8.
void set_variable(Installer& s, const char* name, const char* value);
void set_number_variable(Installer& s, const char* name, int32_t value);

// The value into out (value_capacity bytes) and true, or an empty out and
// false when there is no such variable.
bool get_variable(const Installer& s, const char* name, char* out);
const char* find_variable(const Installer& s, const char* name);  // its value or null

// The number of a text: leading blanks, an optional sign, decimal digits;
// no digits give 0. The digits are taken modulo 2^32, as 32-bit arithmetic
// would, into a signed 32-bit number.
int32_t number_of(const char* text);
// Decimal text of a number, with '-' when negative; out holds 12 bytes.
void format_number(int32_t value, char* out);

// The value of an assignment's right side from the current arguments.
void evaluate_assignment(const Installer& s, char* value);

// The IF test on arguments 0, 1 and 2.
bool evaluate_comparison(const Installer& s);

// A colour name (any letter case) or else the low 16 bits of the number.
int colour_argument(const Installer& s, int index);

void free_variables(Installer& s);

} // namespace installer
