// The input and close policy: which events end the full-screen saver, the password check before
// it may close (95/98/Me family), the answer to the shell's AutoPlay query, and the cursor shown
// over the saver window. An event never destroys the window; it posts WM_CLOSE to it, and the
// close rule decides when that request comes back.
#include "host/close_policy.h"

#include "host/saver_host.h"

namespace {
void PostCloseRequest(HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); }

// In 64 bits, so that no pair of 32-bit positions overflows.
int64_t Distance(int32_t a, int32_t b) { return a > b ? (int64_t)a - b : (int64_t)b - a; }

// Returns true when the window may go on to be destroyed.
bool ConfirmClose(HWND window) {
    if (!saverHost.legacyPlatform) return true;
    if (!saverHost.verifyPassword) {
        saverHost.closeConfirmed = 1;
        return true;
    }
    saverHost.passwordPromptActive = 1;
    saverHost.closeConfirmed = saverHost.verifyPassword(window);
    saverHost.passwordPromptActive = 0;
    if (saverHost.closeConfirmed) return true;
    GetCursorPos(&saverHost.lastCursor);
    return false;
}

void CheckCursorMovement(HWND window) {
    POINT cursor = saverHost.lastCursor;
    GetCursorPos(&cursor);
    int64_t moved = Distance(cursor.x, saverHost.lastCursor.x) + Distance(cursor.y, saverHost.lastCursor.y);
    if (moved > MOUSE_MOVE_TOLERANCE) {
        saverHost.lastCursor = cursor;
        PostCloseRequest(window);
    }
}
}  // namespace

LRESULT SaverDefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == saverHost.autoPlayMessage && saverHost.autoPlayMessage != 0) {
        PostCloseRequest(window);
        return saverHost.verifyPassword ? 1 : 0;
    }
    if (saverHost.mode == SAVER_MODE_PREVIEW || saverHost.closeConfirmed) {
        return DefWindowProcA(window, message, wParam, lParam);
    }

    switch (message) {
    case WM_CLOSE:
        if (!ConfirmClose(window)) return 0;
        break;
    case WM_ACTIVATEAPP:
        if (wParam == 0) PostCloseRequest(window);
        break;
    case WM_SETCURSOR:
        SetCursor(saverHost.passwordPromptActive ? LoadCursorA(nullptr, IDC_ARROW) : nullptr);
        return -1;
    case WM_POWER:
        if (wParam == PWR_CRITICALRESUME) PostCloseRequest(window);
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_POWERBROADCAST:
        PostCloseRequest(window);
        break;
    case WM_MOUSEMOVE:
        CheckCursorMovement(window);
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
