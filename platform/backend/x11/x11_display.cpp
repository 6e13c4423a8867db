// The x11 display backend's table, as the backend table names it.
#include "platform/backend/x11/x11_display.h"

#include "platform/backend/x11/x11_internal.h"

const DisplayBackend x11Display = {
    .name = "x11",
    .open = X11Open,
    .close = X11Close,
    .nowMs = BackendMonotonicMs,
    .wait = X11Wait,
    .screenRect = X11ScreenRect,
    .createWindow = X11CreateWindow,
    .destroyWindow = X11DestroyWindow,
    .isWindow = X11IsWindow,
    .clientSize = X11ClientSize,
    .parentOf = X11ParentOf,
    .findWindow = X11FindWindow,
    .foregroundWindow = X11ForegroundWindow,
    .setForegroundWindow = X11SetForegroundWindow,
    .cursorPos = X11CursorPos,
    .setCursor = X11SetCursor,
    .windowSurface = X11WindowSurface,
    .present = X11Present,
};
