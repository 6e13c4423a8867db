// MessageBoxA: shown by the backend, which returns the button pressed.
#include "platform/backend/backend.h"
#include "platform/trace.h"
#include "platform/user32/user32_internal.h"

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    TraceCall("MessageBoxA(0x%x, %s, %s, 0x%x)", (unsigned)(uintptr_t)owner, TraceName(text).c_str(),
              TraceName(caption).c_str(), type);
    uint32_t ownerId = (uint32_t)(uintptr_t)owner;
    if (owner && !UserFindWindow(owner) && !ActiveDisplay()->isWindow(ownerId)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return ActiveDisplay()->messageBox(ownerId, text && !IS_INTRESOURCE(text) ? text : "",
                                       caption && !IS_INTRESOURCE(caption) ? caption : "Error", type);
}
