// destination.h - DOS texts of the script (DestDir, EXEC's program name) as
// paths of this platform.
#pragma once

#include <cstddef>

namespace installer {

// '\' becomes '/', a leading drive letter with its colon is dropped, a
// leading "~\" or "~/" (or a lone "~") means the home directory, and code
// page 437 becomes UTF-8. So "C:\APP\" is /APP/ and "~\app" is $HOME/app.
// False when the result does not fit in capacity.
bool destination_to_path(const char* dos_text, char* out, size_t capacity);

} // namespace installer
