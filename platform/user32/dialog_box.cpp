// Modal dialogs: DialogBoxParamA reads the template from the resources, makes the template's
// font, lays the template out in pixels by that font's dialog base units, creates the dialog
// window and its controls, disables its owner, sends WM_INITDIALOG and runs the modal loop until
// EndDialog; then it enables the owner again and destroys the dialog and its font.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/trace.h"
#include "platform/user32/dialog_internal.h"
#include "platform/user32/dialog_template.h"
#include "platform/user32/user32_internal.h"

namespace {
// A template without a font is laid out and drawn at this size; none is larger than the largest.
constexpr int DEFAULT_POINT_SIZE = 8;
constexpr int LARGEST_POINT_SIZE = 1000;
constexpr int POINTS_PER_INCH = 72;
const char AVERAGE_SAMPLE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// DS_CENTER: the dialog is centred on the screen.
constexpr DWORD CENTRED_STYLE = 0x0800;
// DS_ABSALIGN: the template's position is on the screen, not in the owner's client area.
constexpr DWORD ABSOLUTE_POSITION_STYLE = 0x01;

// Innermost last; a dialog procedure may open a dialog of its own.
std::vector<std::unique_ptr<DialogRecord>> dialogs;

bool IsAnyWindow(HWND window) { return UserFindWindow(window) || ActiveDisplay()->isWindow(NativeId(window)); }

// value * numerator / denominator, rounded half away from zero, as the platform's MulDiv.
int Scale(int value, int numerator, int denominator) {
    int64_t product = (int64_t)value * numerator;
    int64_t magnitude = (std::abs(product) + denominator / 2) / denominator;
    return (int)(product < 0 ? -magnitude : magnitude);
}

struct BaseUnits {
    int x, y;
    int Left(int units) const { return Scale(units, x, 4); }
    int Top(int units) const { return Scale(units, y, 8); }
};

}  // namespace

bool DialogMakeFont(const DialogTemplate& parsed, HFONT* font, int* baseX, int* baseY) {
    int pointSize = parsed.hasFont && parsed.pointSize > 0 ? parsed.pointSize : DEFAULT_POINT_SIZE;
    *font = nullptr;
    if (pointSize > LARGEST_POINT_SIZE) return false;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return false;
    int height = -Scale(pointSize, GetDeviceCaps(dc, LOGPIXELSY), POINTS_PER_INCH);
    *font = CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, parsed.typeface.c_str());
    HGDIOBJ previous = *font ? SelectObject(dc, *font) : nullptr;
    TEXTMETRICA metrics;
    SIZE sample;
    bool measured = previous && GetTextMetricsA(dc, &metrics) &&
                    GetTextExtentPoint32A(dc, AVERAGE_SAMPLE, (int)sizeof AVERAGE_SAMPLE - 1, &sample);
    if (previous) SelectObject(dc, previous);
    DeleteDC(dc);
    if (measured) {
        *baseX = (int)(sample.cx / 26 + 1) / 2;
        *baseY = (int)metrics.tmHeight;
    }
    if (!measured || *baseX <= 0 || *baseY <= 0) {
        if (*font) DeleteObject(*font);
        *font = nullptr;
        return false;
    }
    return true;
}

namespace {
const char* PredefinedClass(WORD ordinal) {
    switch (ordinal) {
    case 0x0080: return "Button";
    case 0x0081: return "Edit";
    case 0x0082: return "Static";
    case 0x0083: return "ListBox";
    case 0x0084: return "ScrollBar";
    case 0x0085: return "ComboBox";
    default: return nullptr;
    }
}

// Every control of the template as a child of the dialog; false when one cannot be made.
bool CreateControls(HWND dialog, const DialogTemplate& parsed, const BaseUnits& units, HINSTANCE instance) {
    for (const DialogItemTemplate& item : parsed.items) {
        const char* className = item.className.kind == DialogNameField::ORDINAL
                                    ? PredefinedClass(item.className.ordinal)
                                : item.className.kind == DialogNameField::NAME ? item.className.name.c_str()
                                                                               : nullptr;
        if (!className) return false;
        const char* title = item.title.kind == DialogNameField::NAME ? item.title.name.c_str() : "";
        void* creationData = item.creationData.empty() ? nullptr : (void*)item.creationData.data();
        HWND control = CreateWindowExA(item.exStyle, className, title, item.style | WS_CHILD, units.Left(item.x),
                                       units.Top(item.y), units.Left(item.cx), units.Top(item.cy), dialog,
                                       (HMENU)(uintptr_t)item.id, instance, creationData);
        if (!control || !UserFindWindow(dialog)) return false;
    }
    return true;
}

// The first control that Tab can reach: visible, enabled, with WS_TABSTOP.
HWND FirstTabStop(HWND dialog) {
    for (int i = 0;; i++) {
        HWND window = UserWindowAt(i);
        if (!window) return nullptr;
        const UserWindow* record = UserFindWindow(window);
        if (record->parent == dialog && !record->destroying && (record->style & WS_TABSTOP) &&
            (record->style & WS_VISIBLE) && !(record->style & WS_DISABLED)) {
            return window;
        }
    }
}

// A mouse message for another window of ours while a button holds the mouse goes to the
// button, in its client coordinates.
void RedirectToCapture(MSG* msg) {
    HWND capture = DialogMouseCapture();
    if (!capture || msg->hwnd == capture || msg->message < WM_MOUSEMOVE || msg->message > WM_MBUTTONDBLCLK ||
        !UserFindWindow(msg->hwnd) || !UserFindWindow(capture)) {
        return;
    }
    POINT from = DialogScreenOrigin(msg->hwnd), to = DialogScreenOrigin(capture);
    int x = (short)LOWORD(msg->lParam) + from.x - to.x, y = (short)HIWORD(msg->lParam) + from.y - to.y;
    msg->hwnd = capture;
    msg->lParam = MAKELPARAM(x, y);
}

bool BelongsTo(HWND window, HWND dialog) {
    for (const UserWindow* record = UserFindWindow(window); record; record = UserFindWindow(record->parent)) {
        if (record->handle == dialog) return true;
    }
    return false;
}

// The modal loop: every message of the thread, the dialog's keys first, until the dialog ends
// or goes. A quit request ends it too and stays queued for the loop outside.
void RunModalLoop(DialogRecord* dialog) {
    HWND window = dialog->window;
    while (!dialog->ended && UserFindWindow(window)) {
        MSG msg;
        if (UserGetMessageBefore(&msg, nullptr, 0, 0, UINT64_MAX) != USER_WAIT_MESSAGE) return;
        if (msg.message == WM_QUIT) {
            UserPostQuit((int)msg.wParam);
            return;
        }
        if (BelongsTo(msg.hwnd, window) && DialogHandleKey(dialog, &msg)) continue;
        RedirectToCapture(&msg);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void ForgetDialog(DialogRecord* dialog) {
    if (dialog->font) DeleteObject(dialog->font);
    std::erase_if(dialogs, [dialog](const std::unique_ptr<DialogRecord>& entry) { return entry.get() == dialog; });
}
}  // namespace

INT_PTR DialogRun(const DialogTemplate& parsed, HINSTANCE instance, HWND parent, DLGPROC proc, LPARAM param) {
    BaseUnits units{};
    HFONT font = nullptr;
    if (!DialogRegisterClasses() || !DialogMakeFont(parsed, &font, &units.x, &units.y)) return -1;

    // The position counts from the owner's client area; a foreign owner's place is not known to
    // us, so there it counts from the screen's corner.
    HWND owner = parent;
    while (const UserWindow* ancestor = UserFindWindow(owner)) {
        if (!ancestor->parent) break;
        owner = ancestor->parent;
    }
    bool inOwner = UserFindWindow(owner) && !(parsed.style & ABSOLUTE_POSITION_STYLE);
    POINT origin = inOwner ? DialogScreenOrigin(owner) : POINT{0, 0};
    int width = units.Left(parsed.cx), height = units.Top(parsed.cy);
    origin.x += units.Left(parsed.x);
    origin.y += units.Top(parsed.y);
    if (parsed.style & CENTRED_STYLE) {
        RECT screen;
        ActiveDisplay()->screenRect(&screen);
        origin = POINT{std::max<LONG>(0, (screen.right - width) / 2), std::max<LONG>(0, (screen.bottom - height) / 2)};
    }
    DWORD style = (parsed.style | WS_VISIBLE) & ~(DWORD)WS_CHILD;
    HWND window = CreateWindowExA(parsed.exStyle, DIALOG_CLASS_NAME, parsed.caption.c_str(), style, origin.x, origin.y,
                                  width, height, parent, nullptr, instance, nullptr);
    if (!window) {
        DeleteObject(font);
        return -1;
    }
    if (dialogs.empty()) DialogForgetButtons();
    dialogs.push_back(
        std::make_unique<DialogRecord>(DialogRecord{window, proc, param, font, false, 0, nullptr, false}));
    DialogRecord* dialog = dialogs.back().get();
    if (!CreateControls(window, parsed, units, instance)) {
        DestroyWindow(window);
        ForgetDialog(dialog);
        return -1;
    }

    // The owner takes no input while the dialog runs, as on the platform.
    HWND disabled = UserFindWindow(window)->owner;
    if (!UserFindWindow(disabled) || !IsWindowEnabled(disabled)) disabled = nullptr;
    if (disabled) EnableWindow(disabled, FALSE);

    // A nonzero answer asks for the default focus; 0 leaves the focus to the procedure.
    HWND first = FirstTabStop(window);
    if (SendMessageA(window, WM_INITDIALOG, (WPARAM)first, param) && first && UserFindWindow(first)) {
        DialogSetFocus(dialog, first);
    }
    if (!dialog->ended && UserFindWindow(window)) ActiveDisplay()->setForegroundWindow(NativeId(window));
    RunModalLoop(dialog);

    // A dialog that did not end through EndDialog (a quit request, the display or the window
    // gone) gives -1, as a failure.
    INT_PTR result = dialog->ended ? dialog->result : -1;
    if (disabled && UserFindWindow(disabled)) EnableWindow(disabled, TRUE);
    const UserWindow* record = UserFindWindow(window);
    owner = record ? record->owner : nullptr;
    bool wasForeground = ActiveDisplay()->foregroundWindow() == NativeId(window);
    if (record) DestroyWindow(window);
    ForgetDialog(dialog);
    // The owner becomes active again, as when an active owned window goes.
    if (wasForeground && owner && IsAnyWindow(owner)) ActiveDisplay()->setForegroundWindow(NativeId(owner));
    return result;
}

DialogRecord* DialogFind(HWND window) {
    if (!window) return nullptr;
    for (const auto& dialog : dialogs) {
        if (dialog->window == window) return dialog.get();
    }
    return nullptr;
}

DialogRecord* DialogOfControl(HWND control) {
    const UserWindow* record = UserFindWindow(control);
    return record ? DialogFind(record->parent) : nullptr;
}

POINT DialogScreenOrigin(HWND window) {
    POINT origin{0, 0};
    for (const UserWindow* record = UserFindWindow(window); record; record = UserFindWindow(record->parent)) {
        origin.x += record->x;
        origin.y += record->y;
    }
    return origin;
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc,
                               LPARAM initParam) {
    TraceCall("DialogBoxParamA(0x%x, %s, 0x%x, 0x%lx)", NativeId((HWND)instance),
              TraceName(templateName).c_str(), NativeId(parent), (unsigned long)initParam);
    // An owner that names no window: 0, as the platform answers for compatibility.
    if (parent && !IsAnyWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    HRSRC resource = FindResourceA(instance, templateName, RT_DIALOG);
    if (!resource) return -1;
    const void* bytes = LockResource(LoadResource(instance, resource));
    DWORD size = SizeofResource(instance, resource);
    DialogTemplate parsed;
    // Only the platform's dialog class runs a dialog here.
    if (!bytes || !DialogParseTemplate(bytes, size, &parsed) || parsed.className.kind != DialogNameField::NONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return DialogRun(parsed, instance, parent, dialogProc, initParam);
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
    TraceCall("EndDialog(0x%x, %ld)", NativeId(dialog), (long)result);
    DialogRecord* record = DialogFind(dialog);
    if (!record || !UserFindWindow(dialog)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    record->ended = true;
    record->result = result;
    return TRUE;
}
