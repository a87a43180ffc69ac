// commands.cpp - the command words, the dispatch, and the commands of
// control flow (IF, ENDIF, GOTO, CALL, PROC, ENDP), EXIT and INSTALL.
//
// The flow commands only set the flags of the flow state and move the
// reader; interpret_line does the searching and skipping on the lines that
// follow.
#include "installer/commands.h"

#include "installer/events.h"
#include "installer/interpreter.h"
#include "installer/variables.h"

namespace installer {

// Turns one parsed script line into one call. run_command switches on the Command value; the
// handler reads s.arguments, and target goes on only to the commands that yield a value. The word
// table runs parallel to the Command enum, from TEXT at 0 to INSTALL at 30, so a word and its
// enumerator must keep the same index. GOTO and CALL share start_search and differ in the flag
// they set in s.flow, which later lines act on.
const char* const command_words[command_count] = {
    "TEXT",  "GOTOXY",  "SETCOLOR", "CTEXT", "WINDOW", "CLRSCR",   "BOX",   "MESSAGE",
    "INPUT", "SAVESCR", "RESTSCR",  "DELAY", "SOUND",  "EXIT",     "MENU",  "IF",
    "ENDIF", "GOTO",    "CALL",     "PROC",  "ENDP",   "GETKEY",   "INCLUDE", "EXCLUDE",
    "EXEC",  "SYSTEM",  "DEFBAR",   "OVERWRITE", "GETDFREE", "OUTTEXT", "INSTALL",
};

namespace {

// The name is copied because the argument list belongs to the current line and is reused by the
// ones read during the search.
void start_search(Installer& s) {
    restart_reader(s);
    copy_name(s.flow.search_name, s.arguments.entries[0].text);
}

} // namespace

void run_command(Installer& s, Command command, const char* target) {
    FlowState& f = s.flow;
    switch (command) {
    case Command::TEXT: command_text(s); break;
    case Command::GOTOXY: command_gotoxy(s); break;
    case Command::SETCOLOR: command_setcolor(s); break;
    case Command::CTEXT: command_ctext(s); break;
    case Command::WINDOW: command_window(s); break;
    case Command::CLRSCR: command_clrscr(s); break;
    case Command::BOX: command_box(s); break;
    case Command::MESSAGE: command_message(s); break;
    case Command::INPUT: command_input(s, target); break;
    case Command::SAVESCR: command_savescr(s); break;
    case Command::RESTSCR: command_restscr(s); break;
    case Command::DELAY: command_delay(s); break;
    case Command::SOUND: command_sound(s); break;
    // The exit code keeps its low byte: 256 becomes 0 and -1 becomes 255.
    case Command::EXIT: exit_program(s, s.arguments.entries[0].number & 0xFF); break;
    case Command::MENU: command_menu(s, target); break;
    case Command::IF:
        if (!evaluate_comparison(s)) f.if_skip_depth = 1;
        break;
    case Command::ENDIF:
        // A true IF leaves the depth at 0, so its ENDIF has nothing to lower; without the test the
        // depth would go negative.
        if (f.if_skip_depth > 0) --f.if_skip_depth;
        break;
    case Command::GOTO:
        f.label_search = true;
        start_search(s);
        break;
    case Command::CALL:
        f.procedure_search = true;
        // The push comes before start_search, which restarts the reader and so loses the place to
        // return to.
        call_stack_push(s);
        start_search(s);
        break;
    case Command::PROC: f.skipping_procedure = true; break;
    case Command::ENDP: call_stack_pop(s); break;
    case Command::GETKEY: command_getkey(s, target); break;
    case Command::INCLUDE: command_include(s); break;
    case Command::EXCLUDE: command_exclude(s); break;
    case Command::EXEC: command_exec(s, target); break;
    case Command::SYSTEM: command_system(s); break;
    case Command::DEFBAR: command_defbar(s); break;
    case Command::OVERWRITE: command_overwrite(s); break;
    case Command::GETDFREE: command_getdfree(s, target); break;
    case Command::OUTTEXT: command_outtext(s); break;
    // With nothing remaining the script ends as if its text had run out; unlike EXIT, this does
    // not call exit_program.
    case Command::INSTALL: s.script.remaining = 0; break;
    case Command::none: break;
    }
}

} // namespace installer
