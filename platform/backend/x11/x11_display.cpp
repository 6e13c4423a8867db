// The x11 display backend's table, as the backend table names it.
#include "platform/backend/x11/x11_display.h"

#include "platform/backend/x11/x11_internal.h"

const DisplayBackend x11Display = {
    "x11",
    X11Open,
    X11Close,
    X11NowMs,
    X11Wait,
    X11ScreenRect,
    X11CreateWindow,
    X11DestroyWindow,
    X11IsWindow,
    X11ClientSize,
    X11ParentOf,
    X11FindWindow,
    X11ForegroundWindow,
    X11SetForegroundWindow,
    X11CursorPos,
    X11SetCursor,
    X11WindowSurface,
    X11Present,
};
