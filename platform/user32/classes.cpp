// Window classes: RegisterClassA and the lookup that CreateWindowExA uses.
#include <strings.h>

#include <vector>

#include "platform/layer_hooks.h"
#include "platform/trace.h"
#include "platform/user32/user32_internal.h"

namespace {
std::vector<UserClass> classes;

bool NameMatches(const UserClass& entry, LPCSTR name) {
    if (IS_INTRESOURCE(name)) return entry.atom == (ATOM)(uintptr_t)name;
    return strcasecmp(entry.name.c_str(), name) == 0;
}
}  // namespace

const UserClass* UserFindClass(LPCSTR className, HINSTANCE instance) {
    if (!className) return nullptr;
    const UserClass* other = nullptr;
    for (const UserClass& entry : classes) {
        if (!NameMatches(entry, className)) continue;
        if (entry.instance == instance) return &entry;
        if (!other) other = &entry;
    }
    return other;
}

void UserResetClasses(void) { classes.clear(); }

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    TraceCall("RegisterClassA(%s)",
              TraceName(windowClass ? windowClass->lpszClassName : nullptr).c_str());
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName ||
        IS_INTRESOURCE(windowClass->lpszClassName) || windowClass->cbClsExtra < 0 || windowClass->cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (LayerHookSaysFail(&LayerHooks::registerClassFails)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    for (const UserClass& entry : classes) {
        if (entry.instance == windowClass->hInstance && NameMatches(entry, windowClass->lpszClassName)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    ATOM atom = UserAddAtom(windowClass->lpszClassName);
    if (!atom) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    classes.push_back(UserClass{atom, windowClass->lpszClassName, windowClass->hInstance, windowClass->lpfnWndProc,
                                windowClass->style, windowClass->hbrBackground, windowClass->hCursor,
                                windowClass->hIcon});
    return atom;
}
