// GetSystemDirectoryA: the directory the layer's system components are said to live in.
#include <cstring>

#include "platform/kernel32/kernel32_internal.h"

namespace {
const char systemDirectory[] = "C:\\WINDOWS\\SYSTEM";
}

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
    const UINT length = sizeof systemDirectory - 1;
    // Too small a buffer: the size needed, terminating NUL included, and nothing written.
    if (!buffer || size <= length) return length + 1;
    memcpy(buffer, systemDirectory, length + 1);
    return length;
}
