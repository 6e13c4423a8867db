// Static text controls of dialogs: the text on the 3D face, left-aligned and broken at line
// feeds, in the dialog's font.
#include "platform/user32/dialog_internal.h"
#include "platform/user32/user32_internal.h"

namespace {
void DrawStatic(HWND control, HDC memory, const RECT& whole) {
    DialogFill(memory, whole, DIALOG_FACE);
    RECT text = whole;
    DrawTextA(memory, UserFindWindow(control)->title.c_str(), -1, &text, DT_LEFT);
}
}  // namespace

LRESULT CALLBACK DialogStaticProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        if (HDC dc = BeginPaint(control, &paint)) {
            DialogPaintOffScreen(control, dc, DrawStatic);
            EndPaint(control, &paint);
        }
        return 0;
    }
    case WM_ERASEBKGND: return 1;  // WM_PAINT draws every pixel
    default: return DefWindowProcA(control, message, wParam, lParam);
    }
}
