// DefWindowProcA: the platform's default answers for the messages that reach it.
#include "platform/user32/user32_internal.h"

namespace {
LRESULT EraseBackground(HWND window, HDC given) {
    UserWindow* record = UserFindWindow(window);
    if (!record || !record->classBrush) return 0;
    HBRUSH brush = record->classBrush;
    RECT client{0, 0, record->width, record->height};
    HDC dc = given ? given : GetDC(window);
    if (!dc) return 0;
    FillRect(dc, &client, brush);
    if (!given) ReleaseDC(window, dc);
    return 1;
}

// The class cursor over the client area (nothing for a class without one), the arrow elsewhere.
// A child asks its parent first, and a parent that answers TRUE ends the search; the default
// answer is FALSE, so that a parent's default processing leaves a child its own cursor.
LRESULT SetCursorForHit(HWND window, WPARAM wParam, LPARAM lParam) {
    UserWindow* record = UserFindWindow(window);
    if (!record) return FALSE;
    if (record->parent && UserFindWindow(record->parent) &&
        SendMessageA(record->parent, WM_SETCURSOR, wParam, lParam)) {
        return TRUE;
    }
    if (LOWORD(lParam) != HTCLIENT) {
        SetCursor((HCURSOR)USER_ARROW_CURSOR);
    } else if (record->classCursor) {
        SetCursor(record->classCursor);
    }
    return FALSE;
}
}  // namespace

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!UserFindWindow(window)) return 0;
    switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_ERASEBKGND: return EraseBackground(window, (HDC)wParam);
    case WM_PAINT: {
        PAINTSTRUCT paint;
        if (BeginPaint(window, &paint)) EndPaint(window, &paint);
        UserValidateWindow(window);
        return 0;
    }
    case WM_SETCURSOR: return SetCursorForHit(window, wParam, lParam);
    case WM_NCHITTEST: return HTCLIENT;
    default: return 0;
    }
}
