// The wayland display backend's table, as the backend table names it.
#include "platform/backend/wayland/wayland_display.h"

#include "platform/backend/wayland/wayland_internal.h"

const DisplayBackend waylandDisplay = {
    .name = "wayland",
    .open = WaylandOpen,
    .close = WaylandClose,
    .nowMs = BackendMonotonicMs,
    .wait = WaylandWait,
    .screenRect = WaylandScreenRect,
    .createWindow = WaylandCreateWindow,
    .destroyWindow = WaylandDestroyWindow,
    .isWindow = WaylandIsWindow,
    .clientSize = WaylandClientSize,
    .parentOf = WaylandParentOf,
    .findWindow = WaylandFindForeignWindow,
    .foregroundWindow = WaylandForegroundWindow,
    .setForegroundWindow = WaylandSetForegroundWindow,
    .cursorPos = WaylandCursorPos,
    .setCursor = WaylandSetCursor,
    .windowSurface = WaylandWindowSurface,
    .present = WaylandPresent,
};
