// Push buttons of dialogs: a bevelled face with the text centred, sunk while pressed, with a
// dotted focus mark inside while the button has the focus. A left press holds the mouse; the
// release inside the button is a click. Space presses it and its release clicks, as on the
// platform. A click is WM_COMMAND (id, BN_CLICKED) to the dialog.
#include <algorithm>
#include <vector>

#include "platform/user32/dialog_internal.h"
#include "platform/user32/user32_internal.h"

namespace {
// The focus mark lies this far inside the edge.
constexpr int FOCUS_INSET = 3;

struct ButtonState {
    HWND button;
    bool pressed;    // drawn sunk
    bool spaceHeld;  // Space went down on it and has not come up
};

std::vector<ButtonState> states;
HWND capture = nullptr;

ButtonState& StateOf(HWND button) {
    for (ButtonState& state : states) {
        if (state.button == button) return state;
    }
    states.push_back(ButtonState{button, false, false});
    return states.back();
}

void Forget(HWND button) {
    std::erase_if(states, [button](const ButtonState& state) { return state.button == button; });
    if (capture == button) capture = nullptr;
}

// A 1-pixel frame: the top and left edges in one colour, the bottom and right in another.
void Bevel(HDC dc, RECT r, COLORREF topLeft, COLORREF bottomRight) {
    DialogFill(dc, RECT{r.left, r.top, r.right, r.top + 1}, topLeft);
    DialogFill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, topLeft);
    DialogFill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    DialogFill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

RECT Inset(RECT r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// Every other pixel along the edge of the rectangle.
void FocusMark(HDC dc, RECT r) {
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
    HBRUSH ink = CreateSolidBrush(DIALOG_TEXT);
    if (!ink) return;
    auto dot = [&](LONG x, LONG y) {
        if ((x + y) % 2 == 0) {
            RECT pixel{x, y, x + 1, y + 1};
            FillRect(dc, &pixel, ink);
        }
    };
    for (LONG x = r.left; x < r.right; x++) {
        dot(x, r.top);
        dot(x, r.bottom - 1);
    }
    for (LONG y = r.top + 1; y < r.bottom - 1; y++) {
        dot(r.left, y);
        dot(r.right - 1, y);
    }
    DeleteObject(ink);
}

// The face, the bevel, the focus mark and the text, which moves down and right by a pixel while
// the button is pressed.
void DrawButton(HWND button, HDC memory, const RECT& whole) {
    const DialogRecord* dialog = DialogOfControl(button);
    const bool pressed = StateOf(button).pressed;
    DialogFill(memory, whole, DIALOG_FACE);
    if (pressed) {
        Bevel(memory, whole, DIALOG_DARK_SHADOW, DIALOG_DARK_SHADOW);
        Bevel(memory, Inset(whole, 1), DIALOG_SHADOW, DIALOG_SHADOW);
    } else {
        Bevel(memory, whole, DIALOG_HIGHLIGHT, DIALOG_DARK_SHADOW);
        Bevel(memory, Inset(whole, 1), DIALOG_FACE, DIALOG_SHADOW);
    }
    if (dialog && dialog->focus == button) FocusMark(memory, Inset(whole, FOCUS_INSET));
    RECT text = pressed ? RECT{1, 1, whole.right + 1, whole.bottom + 1} : whole;
    DrawTextA(memory, UserFindWindow(button)->title.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void Draw(HWND button, HDC dc) { DialogPaintOffScreen(button, dc, DrawButton); }

void Redraw(HWND button) {
    HDC dc = GetDC(button);
    if (!dc) return;
    Draw(button, dc);
    ReleaseDC(button, dc);
}

void SetPressed(HWND button, bool pressed) {
    ButtonState& state = StateOf(button);
    if (state.pressed == pressed) return;
    state.pressed = pressed;
    Redraw(button);
}

bool Inside(HWND button, LPARAM position) {
    const UserWindow* record = UserFindWindow(button);
    int x = (short)LOWORD(position), y = (short)HIWORD(position);
    return record && x >= 0 && y >= 0 && x < record->width && y < record->height;
}

void Click(HWND button) {
    const UserWindow* record = UserFindWindow(button);
    if (record && record->parent) DialogSendCommand(record->parent, (WORD)(uintptr_t)record->menu, button);
}
}  // namespace

void DialogForgetButtons(void) {
    states.clear();
    capture = nullptr;
}

HWND DialogMouseCapture(void) { return capture && UserFindWindow(capture) ? capture : nullptr; }

bool DialogIsPushButton(HWND window) {
    const UserWindow* record = UserFindWindow(window);
    if (!record || record->proc != DialogButtonProc) return false;
    DWORD kind = record->style & 0x0F;
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

LRESULT CALLBACK DialogButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        if (HDC dc = BeginPaint(button, &paint)) {
            Draw(button, dc);
            EndPaint(button, &paint);
        }
        return 0;
    }
    case WM_ERASEBKGND: return 1;  // WM_PAINT draws every pixel
    case WM_SETFOCUS: Redraw(button); return 0;
    case WM_KILLFOCUS: {
        // A Space press that loses the focus is no click.
        ButtonState& state = StateOf(button);
        state.spaceHeld = false;
        if (capture != button) state.pressed = false;
        Redraw(button);
        return 0;
    }
    case WM_GETDLGCODE: {
        const UserWindow* record = UserFindWindow(button);
        bool isDefault = record && (record->style & 0x0F) == BS_DEFPUSHBUTTON;
        return DLGC_BUTTON | (isDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (DialogRecord* dialog = DialogOfControl(button)) DialogSetFocus(dialog, button);
        capture = button;
        SetPressed(button, true);
        return 0;
    case WM_MOUSEMOVE:
        if (capture != button) return 0;
        // The release went elsewhere (outside every window of ours): no click.
        if (!(wParam & MK_LBUTTON)) capture = nullptr;
        SetPressed(button, capture == button && Inside(button, lParam));
        return 0;
    case WM_LBUTTONUP:
        if (capture != button) return 0;
        capture = nullptr;
        SetPressed(button, false);
        if (Inside(button, lParam)) Click(button);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && capture != button) {
            StateOf(button).spaceHeld = true;
            SetPressed(button, true);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && StateOf(button).spaceHeld) {
            StateOf(button).spaceHeld = false;
            SetPressed(button, false);
            Click(button);
        }
        return 0;
    case WM_NCDESTROY: Forget(button); break;
    default: break;
    }
    return DefWindowProcA(button, message, wParam, lParam);
}
