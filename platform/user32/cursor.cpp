// The cursor: its position, the standard arrow, and the cursor shown (none hides it).
#include "platform/backend/backend.h"
#include "platform/trace.h"
#include "platform/user32/user32_internal.h"

namespace {
const HCURSOR arrowCursor = (HCURSOR)USER_ARROW_CURSOR;
HCURSOR currentCursor = arrowCursor;
}  // namespace

void UserResetCursor(void) { currentCursor = arrowCursor; }

BOOL WINAPI GetCursorPos(LPPOINT point) {
    TraceCall("GetCursorPos()");
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A failed read leaves the caller's point as it was: the close policy fills it with the last
    // known position beforehand, so that a read that fails counts as no movement.
    POINT position;
    if (!ActiveDisplay()->cursorPos(&position)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *point = position;
    return TRUE;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    TraceCall("SetCursor(0x%x)", (unsigned)(uintptr_t)cursor);
    HCURSOR previous = currentCursor;
    currentCursor = cursor;
    ActiveDisplay()->setCursor(NativeId(UserCurrentWindow()),
                               cursor ? BACKEND_CURSOR_ARROW : BACKEND_CURSOR_NONE);
    return previous;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
    TraceCall("LoadCursorA(0x%x, %s)", (unsigned)(uintptr_t)instance, TraceName(name).c_str());
    // The program has no cursor resources of its own; the system offers the arrow.
    if (!instance && name == IDC_ARROW) return arrowCursor;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}
