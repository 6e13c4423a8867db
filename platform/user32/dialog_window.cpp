// The platform's dialog class: its window procedure, which gives each message to the dialog
// procedure first and otherwise applies the default dialog handling (the 3D face as background,
// the close request and the caption's close button turned into IDCANCEL), and the registration
// of the classes that dialogs use, and the off-screen painting of their controls.
#include "platform/user32/dialog_internal.h"
#include "platform/user32/user32_internal.h"

namespace {
LRESULT DefaultDialogHandling(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: {
        const UserWindow* record = UserFindWindow(window);
        if (!record || !wParam) return 0;
        DialogFill((HDC)wParam, RECT{0, 0, record->width, record->height}, DIALOG_FACE);
        return 1;
    }
    case WM_CLOSE:
        // Closing a dialog is its Cancel command; the window stays until the procedure ends it.
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     (LPARAM)DialogControlWithId(window, IDCANCEL));
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            SendMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogRecord* dialog = DialogFind(window);
    if (dialog && dialog->proc) {
        INT_PTR answer = dialog->proc(window, message, wParam, lParam);
        if (answer) return answer;
    }
    return DefaultDialogHandling(window, message, wParam, lParam);
}

bool RegisterIfMissing(const char* name, WNDPROC proc) {
    if (UserFindClass(name, nullptr)) return true;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = proc;
    windowClass.hCursor = (HCURSOR)USER_ARROW_CURSOR;
    windowClass.lpszClassName = name;
    return RegisterClassA(&windowClass) != 0;
}
}  // namespace

bool DialogRegisterClasses(void) {
    return RegisterIfMissing(DIALOG_CLASS_NAME, DialogWindowProc) &&
           RegisterIfMissing(BUTTON_CLASS_NAME, DialogButtonProc) &&
           RegisterIfMissing(STATIC_CLASS_NAME, DialogStaticProc);
}

void DialogPaintOffScreen(HWND control, HDC dc, void (*draw)(HWND control, HDC memory, const RECT& whole)) {
    const UserWindow* record = UserFindWindow(control);
    if (!record || record->width <= 0 || record->height <= 0) return;
    const DialogRecord* dialog = DialogOfControl(control);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP picture = memory ? CreateCompatibleBitmap(dc, record->width, record->height) : nullptr;
    HGDIOBJ previous = picture ? SelectObject(memory, picture) : nullptr;
    if (previous) {
        HGDIOBJ previousFont = dialog && dialog->font ? SelectObject(memory, dialog->font) : nullptr;
        SetTextColor(memory, DIALOG_TEXT);
        draw(control, memory, RECT{0, 0, record->width, record->height});
        if (previousFont) SelectObject(memory, previousFont);
        BitBlt(dc, 0, 0, record->width, record->height, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
    }
    if (picture) DeleteObject(picture);
    if (memory) DeleteDC(memory);
}

void DialogFill(HDC dc, const RECT& rect, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    if (!brush) return;
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}
