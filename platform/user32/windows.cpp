// Windows of ours: their records, their roles, creation and destruction, the queries on any
// window of the display (ours first, foreign ones through the backend), the foreground, and the
// reset of all of user32.
#include <strings.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/layer_hooks.h"
#include "platform/trace.h"
#include "platform/user32/user32_internal.h"

namespace {
// Creation order; a few windows at most, so lookups are linear.
std::vector<std::unique_ptr<UserWindow>> windows;
std::vector<HWND> runningProcedures;

bool IsForeignWindow(HWND window) {
    return window && !UserFindWindow(window) && ActiveDisplay()->isWindow(NativeId(window));
}

bool IsAnyWindow(HWND window) { return window && (UserFindWindow(window) || IsForeignWindow(window)); }

void RemoveRecord(HWND window) {
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [window](const std::unique_ptr<UserWindow>& entry) { return entry->handle == window; }),
                  windows.end());
}

std::vector<HWND> WindowsWhere(bool (*test)(const UserWindow&, HWND), HWND relative) {
    std::vector<HWND> found;
    for (const auto& entry : windows) {
        if (!entry->destroying && test(*entry, relative)) found.push_back(entry->handle);
    }
    return found;
}

// Destruction as the platform runs it: owned windows first, then WM_DESTROY, the children
// (each fully), WM_NCDESTROY, and last the native window unless the backend already lost it.
void DestroyTree(HWND window, bool nativeGone) {
    UserWindow* record = UserFindWindow(window);
    if (!record || record->destroying) return;
    record->destroying = true;
    for (HWND owned : WindowsWhere([](const UserWindow& w, HWND o) { return w.owner == o; }, window)) {
        DestroyTree(owned, false);
    }
    UserCallWindowProc(window, WM_DESTROY, 0, 0);
    for (HWND child : WindowsWhere([](const UserWindow& w, HWND p) { return w.parent == p; }, window)) {
        DestroyTree(child, nativeGone);
    }
    UserCallWindowProc(window, WM_NCDESTROY, 0, 0);
    UserKillWindowTimers(window);
    UserPurgeWindowMessages(window);
    if (!nativeGone) ActiveDisplay()->destroyWindow(NativeId(window));
    RemoveRecord(window);
}

// The role of a new window, as every backend gets it. A window owned by a top-most one is top-most
// too, as on the platform. The saver's window is the top-most pop-up without an owner or a frame;
// every other top-most window is a pop-up above the rest (a message box over the saver).
BackendWindowRole RoleOf(DWORD style, DWORD exStyle, bool child, HWND owner) {
    if (child) return BACKEND_ROLE_CHILD;
    const UserWindow* ownerRecord = UserFindWindow(owner);
    bool ownerTopmost = ownerRecord && (ownerRecord->exStyle & WS_EX_TOPMOST);
    if (!(exStyle & WS_EX_TOPMOST) && !ownerTopmost) return BACKEND_ROLE_DIALOG;
    bool saver = !owner && (style & WS_POPUP) && !(style & WS_CAPTION);
    if (!saver) return BACKEND_ROLE_POPUP;
    // Over the whole screen unless the entry asked for a window to draw it into.
    switch (PlatformDisplayRequest()->hostWindow) {
    case HOST_WINDOW_GIVEN: return BACKEND_ROLE_HOSTED;
    case HOST_WINDOW_OWN: return BACKEND_ROLE_OWN_WINDOW;
    default: return BACKEND_ROLE_FULL_SCREEN;
    }
}

bool TextMatches(const std::string& text, LPCSTR wanted) { return !wanted || strcasecmp(text.c_str(), wanted) == 0; }
}  // namespace

UserWindow* UserFindWindow(HWND window) {
    if (!window) return nullptr;
    for (const auto& entry : windows) {
        if (entry->handle == window) return entry.get();
    }
    return nullptr;
}

HWND UserWindowAt(int index) {
    return index >= 0 && index < (int)windows.size() ? windows[index]->handle : nullptr;
}

LRESULT UserCallWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    UserWindow* record = UserFindWindow(window);
    if (!record) return 0;
    WNDPROC proc = record->proc;
    runningProcedures.push_back(window);
    LRESULT result = proc(window, message, wParam, lParam);
    runningProcedures.pop_back();
    return result;
}

HWND UserCurrentWindow(void) { return runningProcedures.empty() ? nullptr : runningProcedures.back(); }

int UserLiveWindowCount(void) { return (int)windows.size(); }

bool UserTakeErase(HWND window) {
    UserWindow* record = UserFindWindow(window);
    if (!record || !record->needsErase) return false;
    record->needsErase = false;
    return true;
}

void UserValidateWindow(HWND window) {
    if (UserWindow* record = UserFindWindow(window)) record->needsPaint = record->needsErase = false;
}

void UserReset(void) {
    windows.clear();
    runningProcedures.clear();
    UserResetClasses();
    UserResetAtoms();
    UserResetTimers();
    UserResetQueue();
    UserResetCursor();
    UserResetSystemParameters();
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    TraceCall("CreateWindowExA(0x%x, %s, %s, 0x%x, %d, %d, %d, %d, 0x%x)", exStyle,
              TraceName(className).c_str(), TraceName(windowName).c_str(), style, x, y, width, height,
              NativeId(parent));
    const UserClass* windowClass = UserFindClass(className, instance);
    if (!windowClass) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (parent && !IsAnyWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (LayerHookSaysFail(&LayerHooks::createWindowFails)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bool child = parent && (style & WS_CHILD);
    HWND owner = nullptr;
    if (parent && !child) {
        // The owner of a top-level window is always a top-level window.
        owner = parent;
        while (UserWindow* ownerRecord = UserFindWindow(owner)) {
            if (!ownerRecord->parent) break;
            owner = ownerRecord->parent;
        }
    }
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
        RECT screen;
        ActiveDisplay()->screenRect(&screen);
        width = (screen.right - screen.left) / 2;
        height = (screen.bottom - screen.top) / 2;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);

    std::string title = windowName && !IS_INTRESOURCE(windowName) ? windowName : "";
    BackendWindowDesc desc{windowClass->name.c_str(), title.c_str(), RoleOf(style, exStyle, child, owner),
                           x, y, width, height, child ? NativeId(parent) : 0u, NativeId(owner)};
    uint32_t id = ActiveDisplay()->createWindow(&desc);
    if (!id) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HWND window = HandleOf(id);
    // The native window may already have the size its display gave it (a compositor configures
    // a new toplevel before it is shown): the record starts with that size.
    ActiveDisplay()->clientSize(id, &width, &height);
    windows.push_back(std::make_unique<UserWindow>(UserWindow{
        window, windowClass->atom, windowClass->name, windowClass->proc, windowClass->style, windowClass->brush,
        windowClass->cursor, instance, title, style, exStyle, child ? parent : nullptr, owner, menu, x, y, width,
        height, false, false, false}));

    CREATESTRUCTA create{param, instance, menu, parent, height, width, y, x, (LONG)style, windowName, className,
                         exStyle};
    if (!UserCallWindowProc(window, WM_NCCREATE, 0, (LPARAM)&create) || !UserFindWindow(window) ||
        UserCallWindowProc(window, WM_CREATE, 0, (LPARAM)&create) == -1 || !UserFindWindow(window)) {
        DestroyTree(window, false);
        return nullptr;
    }
    UserWindow* record = UserFindWindow(window);
    if (record->style & WS_VISIBLE) record->needsPaint = record->needsErase = true;
    return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
    TraceCall("DestroyWindow(0x%x)", NativeId(window));
    UserWindow* record = UserFindWindow(window);
    if (!record) {
        SetLastError(IsForeignWindow(window) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    DestroyTree(window, false);
    return TRUE;
}

void LayerWindowGone(uint32_t window) { DestroyTree(HandleOf(window), true); }

void LayerWindowResized(uint32_t window, int width, int height) {
    if (UserWindow* record = UserFindWindow(HandleOf(window))) {
        record->width = width;
        record->height = height;
    }
}

BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
    TraceCall("EnableWindow(0x%x, %d)", NativeId(window), enable);
    UserWindow* record = UserFindWindow(window);
    if (!record) {
        SetLastError(IsForeignWindow(window) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The answer is whether it was disabled before.
    BOOL wasDisabled = (record->style & WS_DISABLED) ? TRUE : FALSE;
    record->style = enable ? record->style & ~(DWORD)WS_DISABLED : record->style | WS_DISABLED;
    return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND window) {
    TraceCall("IsWindowEnabled(0x%x)", NativeId(window));
    const UserWindow* record = UserFindWindow(window);
    return record && !(record->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL WINAPI IsWindow(HWND window) {
    TraceCall("IsWindow(0x%x)", NativeId(window));
    return IsAnyWindow(window) ? TRUE : FALSE;
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
    TraceCall("GetClientRect(0x%x)", NativeId(window));
    int width = 0, height = 0;
    if (UserWindow* record = UserFindWindow(window)) {
        width = record->width;
        height = record->height;
    } else if (!window || !ActiveDisplay()->clientSize(NativeId(window), &width, &height)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = RECT{0, 0, width, height};
    return TRUE;
}

HWND WINAPI GetParent(HWND window) {
    TraceCall("GetParent(0x%x)", NativeId(window));
    if (UserWindow* record = UserFindWindow(window)) {
        if (record->parent) return record->parent;
        return (record->style & WS_POPUP) ? record->owner : nullptr;
    }
    if (!IsForeignWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return HandleOf(ActiveDisplay()->parentOf(NativeId(window)));
}

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName) {
    TraceCall("FindWindowA(%s, %s)", TraceName(className).c_str(), TraceName(windowName).c_str());
    for (const auto& entry : windows) {
        if (entry->destroying || entry->parent) continue;
        bool classMatches = !className || (IS_INTRESOURCE(className)
                                               ? entry->classAtom == (ATOM)(uintptr_t)className
                                               : TextMatches(entry->className, className));
        if (classMatches && TextMatches(entry->title, windowName)) return entry->handle;
    }
    if (className && IS_INTRESOURCE(className)) return nullptr;
    return HandleOf(ActiveDisplay()->findWindow(className, windowName));
}

HWND WINAPI GetForegroundWindow(void) {
    TraceCall("GetForegroundWindow()");
    return HandleOf(ActiveDisplay()->foregroundWindow());
}

BOOL WINAPI SetForegroundWindow(HWND window) {
    TraceCall("SetForegroundWindow(0x%x)", NativeId(window));
    if (!IsAnyWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return ActiveDisplay()->setForegroundWindow(NativeId(window)) ? TRUE : FALSE;
}
