// The dialog manager's keyboard: Tab and Shift+Tab move the focus among the controls that have
// WS_TABSTOP, wrapping at either end; Enter is the command of the focused push button, else of
// the default push button, else IDOK; Esc is IDCANCEL. Space belongs to the focused button.
#include <vector>

#include "platform/user32/dialog_internal.h"
#include "platform/user32/user32_internal.h"

namespace {
std::vector<HWND> Controls(HWND dialog) {
    std::vector<HWND> found;
    for (int i = 0;; i++) {
        HWND window = UserWindowAt(i);
        if (!window) return found;
        const UserWindow* record = UserFindWindow(window);
        if (record->parent == dialog && !record->destroying) found.push_back(window);
    }
}

bool IsTabStop(HWND control) {
    const UserWindow* record = UserFindWindow(control);
    return record && (record->style & WS_TABSTOP) && (record->style & WS_VISIBLE) && !(record->style & WS_DISABLED);
}

WORD IdOf(HWND control) {
    const UserWindow* record = UserFindWindow(control);
    return record ? (WORD)(uintptr_t)record->menu : 0;
}

HWND NextTabStop(const DialogRecord* dialog, bool backwards) {
    std::vector<HWND> stops;
    for (HWND control : Controls(dialog->window)) {
        if (IsTabStop(control)) stops.push_back(control);
    }
    if (stops.empty()) return dialog->focus;
    size_t count = stops.size(), at = count;
    for (size_t i = 0; i < count; i++) {
        if (stops[i] == dialog->focus) at = i;
    }
    // Without a focused tab stop, Tab goes to the first one and Shift+Tab to the last.
    if (at == count) return backwards ? stops.back() : stops.front();
    return stops[backwards ? (at + count - 1) % count : (at + 1) % count];
}

HWND DefaultPushButton(const DialogRecord* dialog) {
    for (HWND control : Controls(dialog->window)) {
        const UserWindow* record = UserFindWindow(control);
        if (DialogIsPushButton(control) && (record->style & 0x0F) == BS_DEFPUSHBUTTON) return control;
    }
    return nullptr;
}

void Activate(DialogRecord* dialog) {
    HWND button = DialogIsPushButton(dialog->focus) ? dialog->focus : DefaultPushButton(dialog);
    if (button) {
        DialogSendCommand(dialog->window, IdOf(button), button);
    } else {
        DialogSendCommand(dialog->window, IDOK, DialogControlWithId(dialog->window, IDOK));
    }
}

bool IsKeyMessage(UINT message) { return message >= WM_KEYDOWN && message <= WM_SYSCHAR; }
}  // namespace

bool DialogHandleKey(DialogRecord* dialog, MSG* msg) {
    if (!IsKeyMessage(msg->message)) return false;
    if (msg->wParam == VK_SHIFT && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP)) {
        dialog->shiftDown = msg->message == WM_KEYDOWN;
    }
    if (msg->message == WM_KEYDOWN) {
        switch (msg->wParam) {
        case VK_TAB: DialogSetFocus(dialog, NextTabStop(dialog, dialog->shiftDown)); return true;
        case VK_RETURN: Activate(dialog); return true;
        case VK_ESCAPE:
            DialogSendCommand(dialog->window, IDCANCEL, DialogControlWithId(dialog->window, IDCANCEL));
            return true;
        default: break;
        }
    }
    msg->hwnd = dialog->focus && UserFindWindow(dialog->focus) ? dialog->focus : dialog->window;
    return false;
}

HWND DialogControlWithId(HWND dialog, WORD id) {
    for (HWND control : Controls(dialog)) {
        if (IdOf(control) == id) return control;
    }
    return nullptr;
}

void DialogSetFocus(DialogRecord* dialog, HWND control) {
    HWND previous = dialog->focus;
    if (previous == control) return;
    dialog->focus = control;
    if (previous && UserFindWindow(previous)) SendMessageA(previous, WM_KILLFOCUS, (WPARAM)control, 0);
    if (control && UserFindWindow(control)) SendMessageA(control, WM_SETFOCUS, (WPARAM)previous, 0);
}

void DialogSendCommand(HWND dialog, WORD id, HWND control) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)control);
}
