// commands.h - the 31 commands of the installation script and their
// dispatch.
//
// The words and their order are the language's; recognising them is the
// interpreter's, running them is commands_*.cpp's. Every handler reads the
// argument list of the line being run, the script's screen state and flow
// state, and stores a value (the commands that yield one) under the
// assignment target of its own line.
#pragma once

#include <cstdint>

#include "installer/state.h"

namespace installer {

enum class Command : int8_t {
    none = -1,
    TEXT, GOTOXY, SETCOLOR, CTEXT, WINDOW, CLRSCR, BOX, MESSAGE, INPUT, SAVESCR, RESTSCR,
    DELAY, SOUND, EXIT, MENU, IF, ENDIF, GOTO, CALL, PROC, ENDP, GETKEY, INCLUDE, EXCLUDE,
    EXEC, SYSTEM, DEFBAR, OVERWRITE, GETDFREE, OUTTEXT, INSTALL,
};

constexpr int command_count = 31;
extern const char* const command_words[command_count];

// Runs the handler of command with the arguments already parsed. target is
// the line's assignment target ("" when there is none).
void run_command(Installer& s, Command command, const char* target);

// The handlers, one file per group.
void command_text(Installer& s);
void command_gotoxy(Installer& s);
void command_setcolor(Installer& s);
void command_ctext(Installer& s);
void command_window(Installer& s);
void command_clrscr(Installer& s);
void command_box(Installer& s);
void command_message(Installer& s);
void command_input(Installer& s, const char* target);
void command_savescr(Installer& s);
void command_restscr(Installer& s);
void command_outtext(Installer& s);
void command_menu(Installer& s, const char* target);
void command_getkey(Installer& s, const char* target);
void command_delay(Installer& s);
void command_sound(Installer& s);
void command_exec(Installer& s, const char* target);
void command_system(Installer& s);
void command_getdfree(Installer& s, const char* target);
void command_include(Installer& s);
void command_exclude(Installer& s);
void command_defbar(Installer& s);
void command_overwrite(Installer& s);

// A screen slot number from an argument: 0 is slot 1, any other value n is
// ((n - 1) mod 16) + 1 over its low 16 bits. Returns 0 to 15.
int slot_index(int32_t number);

void free_screen_slots(Installer& s);

} // namespace installer
