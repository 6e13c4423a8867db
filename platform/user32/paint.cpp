// user32's drawing entry points: the device contexts of windows and of the screen (GetDC,
// ReleaseDC, BeginPaint, EndPaint) and FillRect. The contexts themselves are gdi32's.
#include "platform/gdi32/gdi32_internal.h"
#include "platform/trace.h"
#include "platform/user32/user32_internal.h"

namespace {
// The native window ID of a handle; 0 for NULL and for values no window can have.
uint32_t WindowId(HWND window) {
    uintptr_t value = (uintptr_t)window;
    return value > UINT32_MAX ? 0 : (uint32_t)value;
}

unsigned TraceHandle(const void* handle) { return (unsigned)(uintptr_t)handle; }

// Apart from FillRect, which a frame calls thousands of times with the trace off.
[[gnu::noinline]] void TraceFillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (rect) {
        TraceRecord("FillRect(0x%x, {%d, %d, %d, %d}, 0x%x)", TraceHandle(dc), (int)rect->left, (int)rect->top,
                    (int)rect->right, (int)rect->bottom, TraceHandle(brush));
    } else {
        TraceRecord("FillRect(0x%x, NULL, 0x%x)", TraceHandle(dc), TraceHandle(brush));
    }
}
}  // namespace

HDC WINAPI GetDC(HWND window) {
    TraceCall("GetDC(0x%x)", TraceHandle(window));
    if (window && WindowId(window) == 0) return nullptr;
    return GdiOpenWindowDC(WindowId(window));
}

int WINAPI ReleaseDC(HWND window, HDC dc) {
    TraceCall("ReleaseDC(0x%x, 0x%x)", TraceHandle(window), TraceHandle(dc));
    if (window && WindowId(window) == 0) return 0;
    return GdiReleaseWindowDC(WindowId(window), dc) ? 1 : 0;
}

HDC WINAPI BeginPaint(HWND window, PAINTSTRUCT* paint) {
    TraceCall("BeginPaint(0x%x)", TraceHandle(window));
    const UserWindow* record = UserFindWindow(window);
    if (!record || !paint) return nullptr;
    const RECT client = {0, 0, record->width, record->height};
    HDC dc = GdiOpenWindowDC(WindowId(window));
    if (!dc) return nullptr;
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->rcPaint = client;
    // The background is the procedure's to erase when WM_ERASEBKGND leaves it.
    if (UserTakeErase(window)) paint->fErase = SendMessageA(window, WM_ERASEBKGND, (WPARAM)dc, 0) == 0;
    UserValidateWindow(window);
    return dc;
}

BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint) {
    TraceCall("EndPaint(0x%x)", TraceHandle(window));
    if (!paint || WindowId(window) == 0) return FALSE;
    GdiReleaseWindowDC(WindowId(window), paint->hdc);
    return TRUE;
}

int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (TraceEnabled()) TraceFillRect(dc, rect, brush);
    return GdiFillRect(dc, rect, brush) ? 1 : 0;
}
