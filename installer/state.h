// state.h - everything one run of the installer `zokinst` keeps: the script
// and its interpreter, the variables, the installation settings, the screen
// slots, the video, mouse and event state.
//
// The installer is one program with one state, but the state is a record
// passed by reference rather than a set of globals: the tests and the fuzzer
// make a fresh record for every run, and a reader sees at each function what
// it touches. Sizes are those of the script language (a line of 1,023
// characters, 16 arguments of 255, names of 31, values of 127, 409
// variables), so no script can make any of it grow without bound.
//
// Ending the program is a state too: exit_program notes the exit code and
// sets `ending`, and from then on every loop of the interpreter, every wait
// and every key read returns at once, so the program unwinds to its start-up
// code, which shuts down and exits in one place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/cipher.h"
#include "archive/reader.h"
#include "extract/entry_output.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace installer {

constexpr int line_capacity = 1024;     // 1,023 characters and the terminator
constexpr int max_arguments = 16;
constexpr int argument_capacity = 256;  // 255 characters and the terminator
constexpr int name_capacity = 32;       // names are significant to 31 characters
constexpr int call_stack_capacity = 32;
constexpr int value_capacity = 128;     // variable values: 127 characters
// The table was one block whose size in bytes was a 16-bit number:
// 409 x 160 = 65,440 bytes.
constexpr int max_variables = 409;
constexpr int screen_slot_count = 16;
constexpr int max_menu_items = 10;
constexpr size_t max_script_length = 0xFFFF;
// The progress bar's width in cells, as BAR takes it.
constexpr int min_bar_width = 16;
constexpr int max_bar_width = 76;

constexpr size_t screen_save_size = 4010;   // 4,000 used: 80 x 25 cells of 2 bytes
constexpr size_t path_capacity = 4096;

// ---- the script and its interpreter ------------------------------------------

struct ScriptText {
    uint8_t* text;          // heap copy with a terminating NUL; null: no script
    int32_t total_length;
    int32_t position;       // index into text
    int32_t remaining;      // bytes not yet consumed
    int32_t line_start;     // index of the first character of the line read last
};

struct Argument {
    char text[argument_capacity];   // after quoting, escapes and substitution
    char raw_name[name_capacity];   // the first 31 characters as written
    int32_t number;                 // decimal value of text
    bool quoted;                    // began with a quote, no variable replaced it
};

struct ArgumentList {
    int count;
    Argument entries[max_arguments];
};

// The script's own text output state; saved and put back around OnKey.
struct ScriptScreenState {
    int16_t left, top, right, bottom;   // screen columns and rows, 1-based
    int16_t cursor_column, cursor_row;  // inside that window
    int16_t foreground, background;
};

struct FlowState {
    bool label_search;
    bool procedure_search;
    char search_name[name_capacity];
    uint16_t if_skip_depth;
    bool skipping_procedure;
    bool text_block_open;
    bool text_block_marker;
    int32_t text_block_start;       // -1 before the first OUTTEXT ... ON
};

struct ReturnPoint {
    int32_t position;
    int32_t remaining;
};

struct CallStack {
    ReturnPoint points[call_stack_capacity];
    int depth;
};

// ---- variables and settings --------------------------------------------------

struct Variable {
    char name[name_capacity];
    char value[value_capacity];
};

struct VariableTable {
    Variable* records;      // grown by one record per new name
    int count;
};

// Mask texts kept back to back, each with its terminator.
struct MaskList {
    char* texts;
    size_t used;
};

struct InstallSettings {
    MaskList include_masks;
    bool default_include_pending;
    MaskList exclude_masks;
    // DestDir with its backslash: a DOS text; the file system sees it
    // through destination_to_path. Longer than a variable can hold: the
    // destination is unusable (too_long) and the installation refuses it.
    char destination_prefix[value_capacity];
    bool destination_too_long;
    bool keep_existing;
    bool freshen;
    bool update;
    bool bar_enabled;
    int16_t bar_column, bar_row;
    uint16_t bar_width;             // min_bar_width to max_bar_width
    int16_t bar_text_colour, bar_text_background, bar_fill_colour, bar_empty_colour;
};

// ---- screen, mouse and events ------------------------------------------------

// The console's text state, as save_screen and SAVESCR record it: the window
// in screen coordinates and the cursor inside it, all 1-based.
struct TextState {
    int16_t left, top, right, bottom;
    uint8_t attribute;
    int16_t cursor_x, cursor_y;
};

struct ScreenSlot {
    uint8_t* cells;         // null while the slot is empty
    TextState state;
};

struct VideoState {
    bool colour_display;
    // When the screen last reached the terminal (milliseconds of the clock).
    int64_t flushed_at_ms;
    uint8_t start_video_mode;
    platform::CursorShape cursor_type;
    uint8_t* screen_save_buffer;
    TextState saved_text_state;
};

struct MouseState {
    bool mouse_present;
    bool pointer_shown;
};

struct EventState {
    uint16_t error_count;
    bool key_event_active;
    bool break_active;
    uint16_t volume_changes;
    // The name of the volume to open next, which a ChangeVol procedure can
    // redirect through ArcName.
    char archive_name[path_capacity];
};

// The installation: the archive, the entry being installed, the output.
struct RunState {
    // The open volume, its main header and the current file header; the
    // reader reads archive_file through a source over it.
    zok::ArchiveReader archive;
    platform::File archive_file;
    // The work area: the decompressor's window and input buffer, with the
    // decompressor itself; the window also serves the comment.
    zok::Workspace* work;
    // A packed authenticity record is unpacked apart, since it may be read
    // in the middle of an entry; made when first needed.
    zok::Workspace* record_work;
    zok::CipherState cipher;
    // The entry being read.
    zok::EntryStream stream;

    // The file being written; none while an entry is only checked (to keep
    // a solid stream) or nothing is installed. shut_down deletes it when
    // the program ends in the middle of it.
    zok::extract::EntryOutput output;
    // The entry is unpacked only to keep a solid stream: nothing written,
    // its box dark grey, no FileDone.
    bool solid_skip;
    // While set, a device error fails the call instead of asking the user
    // (GETDFREE's query).
    bool quiet_critical_errors;
    bool critical_prompt_open;       // the "Hardware error" window is up

    char password[value_capacity];   // Password, read before every entry
    int32_t file_ordinal;            // file headers met, from 1 on
    uint32_t written;                // bytes the sink took for the entry
    // DestDir, opened for the entry being installed.
    zok::extract::Destination destination;
    // Directories the installation made: their dates and modes go on once
    // everything inside them is written.
    zok::extract::MadeDirectories made_directories;
};

// ---- the whole installer -----------------------------------------------------

struct Installer {
    platform::Screen* screen;
    platform::Keyboard* keyboard;
    platform::Clock* clock;
    uint8_t text_attribute;          // colours of the text console

    ScriptText script;
    char line[line_capacity];
    ArgumentList arguments;
    ScriptScreenState view;
    FlowState flow;
    CallStack calls;

    VariableTable variables;
    InstallSettings settings;
    ScreenSlot slots[screen_slot_count];
    VideoState video;
    MouseState mouse;
    EventState events;
    RunState run;

    // Off in the fuzzer: EXEC gives -1 and SYSTEM does nothing.
    bool programs_allowed;
    // Off in the fuzzer: a DestDir that is absolute or climbs out with ".."
    // is refused like an unsafe name (error 4), so that a fuzzed script
    // installs below the current directory only.
    bool destinations_anywhere;
    // Lines the interpreter may still process; negative: no limit. At 0 the
    // run ends with exit_step_budget of events.h (for the fuzzer's endless
    // loops).
    int64_t step_budget;

    bool ending;
    int exit_code;
};

// A fresh state on the given screen, keyboard and clock: the initial values
// of every Part (script window 1,1-80,25, colours 7 on 0, no variables).
// Nothing is allocated; the screen is left as it is.
void installer_init(Installer& s, platform::Screen* screen, platform::Keyboard* keyboard,
                    platform::Clock* clock);

} // namespace installer
