// interpreter.h - reading the script line by line, splitting a line into a
// command word and arguments, and processing it: labels, procedures, IF
// skips, text blocks, assignments and the dispatch to the commands.
//
// The script is plain text held in one heap copy for the whole run, because
// the event procedures run from it after the script has ended. The
// interpreter is re-entrant: an event runs interpret_line while another
// interpret_line waits inside a command, so everything a call needs of its
// own line (the assignment target) lives in that call, and the commands
// that wait copy their arguments first.
//
// Untrusted: the script comes from the archive. Lines, arguments and names
// longer than their storage are cut (a line at 1,023 characters, the rest of
// it dropped; an argument at 255; names are significant to 31 characters),
// and nothing a script writes moves the reader outside its text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "installer/commands.h"
#include "installer/state.h"

namespace installer {

// Copies the script and runs it to its end. A script longer than 65,535
// bytes is cut there, since its length was a 16-bit count. No memory for the
// copy raises error 8.
void run_script(Installer& s, const uint8_t* text, size_t length);

// Reads the next line into the line buffer; false at the end of the script.
bool read_line(Installer& s);

// Processes the line in the line buffer.
void interpret_line(Installer& s);

// Reads and processes lines until the reader or the program ends. Returns
// true when a procedure search was over after one of the lines (the events
// tell by it whether their procedure exists).
bool run_lines(Installer& s);

// Fills the argument list from start; substitute replaces arguments that
// name a variable by its value. Returns the count.
int parse_arguments(Installer& s, const char* start, bool substitute);

// The command word at p (ignoring case, followed by a character of code 32
// or less), with *after just behind it; Command::none when there is none.
Command recognise_command(const char* p, const char** after);

void call_stack_push(Installer& s);
void call_stack_pop(Installer& s);

// The reader back at the first byte of the script.
void restart_reader(Installer& s);

// Names as the flow state keeps them: at most 31 characters.
void copy_name(char* out, const char* name);

} // namespace installer
