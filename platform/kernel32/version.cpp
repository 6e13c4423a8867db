// GetVersionExA: the platform family the layer reports. Linux always reports the NT family; the
// headless backend can report the 95/98/Me family or make the query fail.
#include <cstring>

#include "platform/kernel32/kernel32_internal.h"
#include "platform/trace.h"

namespace {
constexpr DWORD VERSION_INFO_EX_SIZE = sizeof(OSVERSIONINFOA) + 8;
bool versionSucceeds = true;
DWORD versionPlatformId = VER_PLATFORM_WIN32_NT;
}  // namespace

void KernelSetVersion(bool succeeds, DWORD platformId) {
    versionSucceeds = succeeds;
    versionPlatformId = platformId;
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
    TraceCall("GetVersionExA(%u)", info ? info->dwOSVersionInfoSize : 0u);
    // The record is an OSVERSIONINFOA or the 8 bytes longer OSVERSIONINFOEXA, whose service pack,
    // suite and product fields stay 0 here.
    const DWORD size = info ? info->dwOSVersionInfoSize : 0;
    if ((size != sizeof(OSVERSIONINFOA) && size != VERSION_INFO_EX_SIZE) || !versionSucceeds) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    memset(info, 0, size);
    info->dwOSVersionInfoSize = size;
    info->dwPlatformId = versionPlatformId;
    if (versionPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        info->dwMajorVersion = 4;
        info->dwMinorVersion = 10;
        info->dwBuildNumber = 2222;
    } else {
        info->dwMajorVersion = 5;
        info->dwMinorVersion = 1;
        info->dwBuildNumber = 2600;
    }
    return TRUE;
}
