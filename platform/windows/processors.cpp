// processors.cpp - how many processors this process may keep busy: those
// of its affinity mask.
#include "platform/system.h"

#include <windows.h>

namespace platform {

int usable_processors() {
    DWORD_PTR process = 0, system = 0;
    int n = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process != 0; process &= process - 1) ++n;
    if (n <= 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        n = int(info.dwNumberOfProcessors);
    }
    return n > 0 ? n : 1;
}

} // namespace platform
