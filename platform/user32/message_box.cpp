// MessageBoxA: a modal dialog from a template built here and run by the dialog manager: the text,
// left-aligned and broken at line feeds, above an OK button, centred on the screen, in the
// 8-point dialog font. The button set is MB_OK's; Enter, Space on the button, Esc and the close
// button all answer IDOK, as the platform answers a box without Cancel. Over a top-most owner the
// box is top-most too, so that it shows above it. The owner is disabled while it shows (the
// dialog manager does that). The text also goes to standard error, since under a screen-saver
// daemon nobody may see the window.
#include <algorithm>
#include <cstdio>

#include "platform/backend/backend.h"
#include "platform/layer_hooks.h"
#include "platform/trace.h"
#include "platform/user32/dialog_internal.h"
#include "platform/user32/dialog_template.h"
#include "platform/user32/user32_internal.h"

namespace {
// In dialog units: the space around the text and the button, the platform's button size, and
// the narrowest box.
constexpr int MARGIN = 7;
constexpr int BUTTON_WIDTH = 50;
constexpr int BUTTON_HEIGHT = 14;
constexpr int MINIMUM_WIDTH = 120;
constexpr int LARGEST_UNITS = 32767 - 2 * MARGIN - BUTTON_HEIGHT;
constexpr WORD POINT_SIZE = 8;
const char TYPEFACE[] = "MS Shell Dlg";
constexpr WORD BUTTON_CLASS_ORDINAL = 0x0080;
constexpr WORD STATIC_CLASS_ORDINAL = 0x0082;
constexpr WORD STATIC_ID = 0xFFFF;


struct BoxText {
    const char* text;
    const char* caption;
    UINT type;
};

// Pixels to dialog units, rounded up so that nothing measured is cut.
int Units(int64_t pixels, int unitsPerBase, int base) {
    return (int)std::clamp<int64_t>((pixels * unitsPerBase + base - 1) / base, 0, LARGEST_UNITS);
}

DialogNameField Name(const char* text) { return DialogNameField{DialogNameField::NAME, 0, text}; }
DialogNameField Ordinal(WORD ordinal) { return DialogNameField{DialogNameField::ORDINAL, ordinal, {}}; }

// The box's template, laid out around the text as the dialog font measures it.
bool BuildTemplate(const BoxText& box, bool topmost, DialogTemplate* result) {
    DialogTemplate& made = *result;
    made = DialogTemplate{};
    made.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    made.exStyle = WS_EX_DLGMODALFRAME | (topmost ? WS_EX_TOPMOST : 0);
    made.caption = box.caption;
    made.hasFont = true;
    made.pointSize = POINT_SIZE;
    made.typeface = TYPEFACE;
    int baseX = 0, baseY = 0;
    HFONT font = nullptr;
    if (!DialogMakeFont(made, &font, &baseX, &baseY)) return false;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = dc ? SelectObject(dc, font) : nullptr;
    RECT text = {0, 0, 0, 0};
    if (previous) {
        DrawTextA(dc, box.text, -1, &text, DT_LEFT | DT_CALCRECT);
        SelectObject(dc, previous);
    }
    if (dc) DeleteDC(dc);
    DeleteObject(font);
    if (!previous) return false;

    const short textWidth = (short)Units(text.right, 4, baseX), textHeight = (short)Units(text.bottom, 8, baseY);
    const short width = (short)std::max({textWidth + 2 * MARGIN, BUTTON_WIDTH + 2 * MARGIN, MINIMUM_WIDTH});
    const short height = (short)(MARGIN + textHeight + MARGIN + BUTTON_HEIGHT + MARGIN);
    made.cx = width;
    made.cy = height;
    DialogItemTemplate label{};
    label.style = WS_CHILD | WS_VISIBLE | SS_LEFT;
    label.x = MARGIN;
    label.y = MARGIN;
    label.cx = textWidth;
    label.cy = textHeight;
    label.id = STATIC_ID;
    label.className = Ordinal(STATIC_CLASS_ORDINAL);
    label.title = Name(box.text);
    DialogItemTemplate ok{};
    ok.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
    ok.x = (short)((width - BUTTON_WIDTH) / 2);
    ok.y = (short)(height - MARGIN - BUTTON_HEIGHT);
    ok.cx = BUTTON_WIDTH;
    ok.cy = BUTTON_HEIGHT;
    ok.id = IDOK;
    ok.className = Ordinal(BUTTON_CLASS_ORDINAL);
    ok.title = Name("OK");
    made.items = {label, ok};
    return true;
}

INT_PTR CALLBACK MessageBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        if (const LayerHooks* hooks = layerHooks.load(std::memory_order_acquire); hooks && hooks->messageBoxShown) {
            const BoxText* shown = (const BoxText*)lParam;
            hooks->messageBoxShown(box, shown->text, shown->caption, shown->type);
        }
        return TRUE;  // the focus on OK
    case WM_COMMAND:
        if (wParam == MAKEWPARAM(IDOK, BN_CLICKED) || wParam == MAKEWPARAM(IDCANCEL, BN_CLICKED)) {
            EndDialog(box, IDOK);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

bool IsTopmost(HWND window) {
    while (const UserWindow* record = UserFindWindow(window)) {
        if (!record->parent) return (record->exStyle & WS_EX_TOPMOST) != 0;
        window = record->parent;
    }
    return false;
}
}  // namespace

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    TraceCall("MessageBoxA(0x%x, %s, %s, 0x%x)", (unsigned)(uintptr_t)owner, TraceName(text).c_str(),
              TraceName(caption).c_str(), type);
    uint32_t ownerId = (uint32_t)(uintptr_t)owner;
    if (owner && !UserFindWindow(owner) && !ActiveDisplay()->isWindow(ownerId)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    BoxText box = {text && !IS_INTRESOURCE(text) ? text : "", caption && !IS_INTRESOURCE(caption) ? caption : "Error",
                   type};
    fprintf(stderr, "plivox: %s\n", box.text);
    DialogTemplate made;
    if (!BuildTemplate(box, IsTopmost(owner), &made)) return 0;
    INT_PTR answer = DialogRun(made, nullptr, owner, MessageBoxProc, (LPARAM)&box);
    return answer == IDOK ? IDOK : 0;
}
