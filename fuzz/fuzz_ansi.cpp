// fuzz_ansi.cpp - feeds arbitrary text to the ANSI renderer on a headless
// screen: every byte sequence must draw inside the 80 x 25 cells and end.
// The first byte picks the video mode, the colour switch and the cursor.
#include <cstddef>
#include <cstdint>

#include "platform/ansi_text.h"
#include "platform/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static platform::Screen screen;
    platform::screen_open_headless(screen);
    platform::screen_set_video_mode(screen, (data[0] & 1) ? platform::video_mode_mono
                                                          : platform::video_mode_colour);
    platform::screen_set_cursor(screen, (data[0] >> 1) % 25, (data[0] >> 3) % 80);
    platform::screen_set_auto_scroll(screen, (data[0] & 0x80) == 0);
    size_t length = size - 1 > 0xFFFF ? 0xFFFF : size - 1;
    platform::render_ansi_text(screen, data + 1, uint16_t(length), (data[0] & 2) ? 1 : 0);
    platform::screen_close(screen);
    return 0;
}
