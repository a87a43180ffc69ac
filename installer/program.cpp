// program.cpp - memory at start-up and the one shut-down every exit takes.
#include "installer/program.h"

#include <cstdlib>

#include "archive/reader.h"
#include "extract/entry_output.h"
#include "installer/commands.h"
#include "installer/events.h"
#include "installer/mouse.h"
#include "installer/screen_ui.h"
#include "installer/settings.h"
#include "installer/text_console.h"
#include "installer/variables.h"

namespace installer {

void installer_init(Installer& s, platform::Screen* screen, platform::Keyboard* keyboard,
                    platform::Clock* clock) {
    s = Installer{};
    s.screen = screen;
    s.keyboard = keyboard;
    s.clock = clock;
    s.text_attribute = platform::attribute_normal;
    s.view = ScriptScreenState{1, 1, 80, 25, 1, 1, 7, 0};
    s.flow.text_block_start = -1;
    s.video.colour_display = true;
    s.video.start_video_mode = platform::video_mode_colour;
    s.video.cursor_type = platform::CursorShape::underline;
    s.settings.default_include_pending = true;
    s.programs_allowed = true;
    s.destinations_anywhere = true;
    s.step_budget = -1;
}

void allocate_work_memory(Installer& s) {
    s.video.screen_save_buffer = static_cast<uint8_t*>(malloc(screen_save_size));
    // The decompressor's state starts zeroed.
    s.run.work = static_cast<zok::Workspace*>(calloc(1, sizeof(zok::Workspace)));
    if (!s.video.screen_save_buffer || !s.run.work) raise_error(s, InstallError::out_of_memory);
}

// The raw pointers are set to null after their free, so a second call does not free them twice,
// and save_rect and restore_rect refuse the released screen buffer.
void free_work_memory(Installer& s) {
    free(s.run.work);
    s.run.work = nullptr;
    free(s.run.record_work);
    s.run.record_work = nullptr;
    free(s.video.screen_save_buffer);
    s.video.screen_save_buffer = nullptr;
    free(s.script.text);
    s.script.text = nullptr;
    free_variables(s);
    clear_exclude_masks(s);
    clear_include_masks(s);
    free_screen_slots(s);
}

void shut_down(Installer& s, int flags) {
    if (flags & shut_down_close_files) {
        platform::file_close(&s.run.archive_file);
        zok::extract::abandon_output(&s.run.output);
        // The directories made so far get their dates and modes too.
        zok::extract::finish_made_directories(&s.run.made_directories);
        zok::extract::close_destination(&s.run.destination);
    }
    if (flags & shut_down_free_memory) free_work_memory(s);
    mouse_hide(s);
    if (s.screen->video_mode != s.video.start_video_mode)
        platform::screen_set_video_mode(*s.screen, s.video.start_video_mode);
    set_cursor_type(s, platform::CursorShape::underline);
    set_colours(s, 7, 0);
    whole_screen_window(s);
    goto_xy(s, 80, 25);
    put_char(s, '\n');
    goto_xy(s, 80, 24);
}

} // namespace installer
