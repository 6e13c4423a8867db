// The wayland display backend's table, as the backend table names it.
#include "platform/backend/wayland/wayland_display.h"

#include "platform/backend/wayland/wayland_internal.h"

const DisplayBackend waylandDisplay = {
    "wayland",
    WaylandOpen,
    WaylandClose,
    WaylandNowMs,
    WaylandWait,
    WaylandScreenRect,
    WaylandCreateWindow,
    WaylandDestroyWindow,
    WaylandIsWindow,
    WaylandClientSize,
    WaylandParentOf,
    WaylandFindForeignWindow,
    WaylandForegroundWindow,
    WaylandSetForegroundWindow,
    WaylandCursorPos,
    WaylandSetCursor,
    WaylandWindowSurface,
    WaylandPresent,
};
