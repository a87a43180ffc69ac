// disk_space.cpp - GetDiskFreeSpaceExW of the nearest existing folder.
//
// An installer asks how much room there is before the destination exists,
// so the path is shortened one component at a time until a folder is
// found. A failing device is answered by the program's device error
// handler, as a file call's would be.
#include "platform/disk_space.h"

#include "platform/device_error.h"
#include "platform/fault_seam.h"
#include "platform/windows/wide.h"

namespace platform {

using namespace windows_detail;

int64_t free_disk_space(const char* path) {
    std::wstring dir;
    if (path == nullptr || path[0] == '\0') dir = L".";
    else if (!path_to_wide(path, &dir)) return -1;
    for (;;) {
        DWORD a = GetFileAttributesW(dir.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) break;
        size_t slash = dir.find_last_of(L"\\/");
        if (slash == std::wstring::npos) {
            dir = L".";
        } else if (slash == 0 || (slash == 2 && dir[1] == L':')) {
            dir.resize(slash + 1);  // the root of the drive
        } else {
            dir.resize(slash);
        }
        if (dir == L"." || dir == L"\\" || (dir.size() == 3 && dir[1] == L':')) break;
    }
    ULARGE_INTEGER available;
    for (;;) {
        DWORD injected = injected_device_error(FaultCall::disk_space);
        if (injected == 0 && GetDiskFreeSpaceExW(dir.c_str(), &available, nullptr, nullptr)) break;
        if (answer_device_error(int(injected != 0 ? injected : GetLastError()), -1) !=
            DeviceAnswer::retry)
            return -1;
    }
    return available.QuadPart > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(available.QuadPart);
}

} // namespace platform
