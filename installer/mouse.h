// mouse.h - the installer's mouse services: the PC mouse driver's interface
// as the screen primitives and the script commands use it.
//
// The driver here is the mouse state that platform's keyboard decodes from
// the terminal's (or a key file's) SGR reports. "A driver is present" when
// those reports are expected: the terminal backend switched mouse reporting
// on, or a headless run without ZOK_NOMOUSE. Showing and hiding the pointer
// only keep the flag, since the terminal draws its own pointer. Without a
// driver every service does nothing and reports no buttons, so the installer
// works with the keyboard alone.
#pragma once

#include <cstdint>

#include "installer/state.h"

namespace installer {

void mouse_init(Installer& s);
void mouse_show(Installer& s);
void mouse_hide(Installer& s);

// The buttons held now (bit 0 left, bit 1 right, bit 2 middle) and the
// pointer's cell (0-based); 0 and nothing changed without a driver.
int mouse_status(Installer& s, int* column, int* row);

// How often button (0 left, 1 right) was pressed since the last such call,
// which clears the count; *buttons gets the buttons held now, *column and
// *row the cell of the last press. 0 without a driver.
int mouse_presses(Installer& s, int button, int* buttons, int* column, int* row);

// Waits until no button is held. The end of the input counts as release.
void mouse_wait_release(Installer& s);

} // namespace installer
