// events.cpp - running event procedures, the error codes and their
// messages, Ctrl-Break and the exit.
//
// Two things are settled here that a script cannot be trusted to leave in
// order. An event starts from a clear flow state (no search, no skip, no open
// text block) and gets the script's flow state back afterwards: a script
// that ended in a search for a missing label or procedure, or inside an
// unclosed IF or text block, would otherwise keep every event procedure from
// running and throw the call stack out of step. And an event needs two free
// call-stack entries to find its way back; with fewer free (a chain of 31
// CALLs) the event takes its default, rather than returning into the
// middle of the interrupted script.
#include "installer/events.h"

#include <cstring>

#include "installer/destination.h"
#include "installer/interpreter.h"
#include "installer/screen_ui.h"
#include "installer/text_console.h"
#include "installer/variables.h"
#include "platform/device_error.h"
#include "platform/program_end.h"

namespace installer {

const char* error_message(InstallError error) {
    switch (error) {
    case InstallError::damaged_archive: return "CRC errors in archive";
    case InstallError::write_failed: return "Write error. Disk full.";
    case InstallError::create_failed: return "File create error";
    case InstallError::read_failed: return "Read error";
    case InstallError::close_failed: return "File close error";
    case InstallError::open_failed: return "File open error";
    case InstallError::out_of_memory: return "Not enough memory";
    }
    return "";
}

bool run_event_procedure(Installer& s, const char* name) {
    if (s.script.text == nullptr || s.ending) return false;
    if (s.calls.depth > call_stack_capacity - 2) return false;

    FlowState saved_flow = s.flow;
    memset(&s.flow, 0, sizeof s.flow);
    s.flow.text_block_start = saved_flow.text_block_start;

    call_stack_push(s);
    char call[8 + name_capacity] = "CALL ";
    strncat(call, name, name_capacity - 1);
    memcpy(s.line, call, strlen(call) + 1);
    s.script.position = 0;
    s.script.remaining = 0;
    interpret_line(s);
    bool found = !s.flow.procedure_search;
    s.script.remaining = s.script.total_length;
    if (run_lines(s)) found = true;
    if (!found) call_stack_pop(s);
    call_stack_pop(s);
    s.flow = saved_flow;
    return found;
}

void exit_program(Installer& s, int code) {
    if (s.ending) return;
    s.ending = true;
    s.exit_code = code & 0xFF;
}

void raise_error(Installer& s, InstallError error) {
    if (s.ending) return;
    int code = int(error);
    uint16_t n = s.events.error_count;
    if (s.events.error_count < 0xFFFF) ++s.events.error_count;
    bool handled = false;
    if (n == 0) {
        set_number_variable(s, "Par1", code);
        handled = run_event_procedure(s, "Error");
    }
    if (!handled && !s.ending) draw_message_box(s, "Error", error_message(error), 4);
    exit_program(s, code);
}

void raise_file_done(Installer& s, int32_t ordinal) {
    set_number_variable(s, "Par1", ordinal);
    run_event_procedure(s, "FileDone");
}

void raise_archive_done(Installer& s) { run_event_procedure(s, "ArcDone"); }

bool raise_change_volume(Installer& s, int phase) {
    set_number_variable(s, "Par1", s.events.volume_changes);
    set_number_variable(s, "Par2", phase);
    // What the script sees of the volume's path (a variable holds 127
    // characters): a value it leaves as it is names the same path.
    char shown[value_capacity];
    get_variable(s, "ArcName", shown);
    bool found = run_event_procedure(s, "ChangeVol");
    if (s.ending) return found;
    if (!found) {
        if (phase != 0) return false;
        char text[path_capacity + 24] = "Insert disk with ";
        strncat(text, s.events.archive_name, path_capacity - 1);
        message_box(s, "Next volume", text, 7, 0);
        return false;
    }
    // A new ArcName is a DOS text like DestDir: where to look next.
    const char* name = find_variable(s, "ArcName");
    if (phase == 0 && name != nullptr && strcmp(name, shown) != 0 &&
        !destination_to_path(name, s.events.archive_name, sizeof s.events.archive_name))
        s.events.archive_name[0] = '\0';
    return true;
}

int raise_key(Installer& s, int key) {
    if (s.events.key_event_active) return 1;
    s.events.key_event_active = true;
    set_number_variable(s, "Par1", key);
    TextState text = text_state(s);
    platform::screen_set_cursor_shape(*s.screen, platform::CursorShape::hidden);
    ScriptScreenState view = s.view;
    run_event_procedure(s, "OnKey");
    s.view = view;
    platform::screen_set_cursor_shape(*s.screen, s.video.cursor_type);
    set_text_state(s, text);
    const char* answer = find_variable(s, "Par1");
    s.events.key_event_active = false;
    return answer ? number_of(answer) : 0;
}

void on_break(Installer& s) {
    if (s.events.break_active) {
        exit_program(s, exit_break);
        return;
    }
    s.events.break_active = true;
    raise_key(s, 3);
    s.events.break_active = false;
}

bool service_signals(Installer& s) {
    if (s.ending) return true;
    if (platform::take_continued_after_stop()) {
        platform::screen_redraw_all(*s.screen);
        flush_screen(s);
    }
    // The signals that end the program come first, then Ctrl-Break.
    for (platform::Signal sig = platform::take_deferred_signal(); sig != platform::Signal::none;
         sig = platform::take_deferred_signal()) {
        if (sig != platform::Signal::interrupt) {
            exit_program(s, platform::signal_exit_code(sig));
            return true;
        }
        on_break(s);
        if (s.ending) return true;
    }
    return s.ending;
}

void install_interruption_handler(Installer& s) {
    platform::set_interruption_handler(
        [](void* context) { return !service_signals(*static_cast<Installer*>(context)); }, &s);
}

} // namespace installer
