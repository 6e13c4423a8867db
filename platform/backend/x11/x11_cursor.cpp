// The cursor: an invisible cursor for BACKEND_CURSOR_NONE, the standard left_ptr for the arrow,
// defined on our windows; and the pointer's position in root (screen) coordinates. The position
// comes from the events our windows receive: while the pointer is inside one of the windows that
// report its motion, the last event tells where it is. Elsewhere nothing reports its moves, so the
// server is asked, but an answer (or an event's position) younger than POSITION_REUSE_MS is used
// again rather than asking at every message.
#include <X11/cursorfont.h>

#include "platform/backend/monotonic_clock.h"
#include "platform/backend/x11/x11_internal.h"

namespace {
constexpr uint64_t POSITION_REUSE_MS = 1000;

struct PointerState {
    bool known;
    POINT position;
    uint64_t seenMs;    // when an event or the server last told the position
    Window insideWindow;  // our window with motion events that the pointer is in, or 0
};
PointerState pointer;

Cursor invisibleCursor = None;
Cursor arrowCursor = None;

Cursor InvisibleCursor(void) {
    if (invisibleCursor == None) {
        char blank = 0;
        Pixmap pixmap = XCreateBitmapFromData(x11.display, x11.root, &blank, 1, 1);
        XColor black = {};
        invisibleCursor = XCreatePixmapCursor(x11.display, pixmap, pixmap, &black, &black, 0, 0);
        XFreePixmap(x11.display, pixmap);
    }
    return invisibleCursor;
}

Cursor ArrowCursor(void) {
    if (arrowCursor == None) arrowCursor = XCreateFontCursor(x11.display, XC_left_ptr);
    return arrowCursor;
}
}  // namespace

void X11SetCursor(uint32_t id, BackendCursor cursor) {
    if (!x11.display) return;
    Cursor shape = cursor == BACKEND_CURSOR_NONE ? InvisibleCursor() : ArrowCursor();
    for (const auto& [windowId, window] : x11.windows) {
        if ((id == 0 || id == windowId) && !window.gone) XDefineCursor(x11.display, window.id, shape);
    }
    XFlush(x11.display);
}

void X11PointerSeen(int rootX, int rootY) {
    pointer.known = true;
    pointer.position = {rootX, rootY};
    pointer.seenMs = BackendMonotonicMs();
}

void X11PointerCrossed(Window window, bool entered) {
    if (entered) {
        pointer.insideWindow = window;
    } else if (pointer.insideWindow == window) {
        pointer.insideWindow = 0;
    }
}

bool X11CursorPos(POINT* point) {
    if (!x11.display || !point) return false;
    bool tracked = pointer.insideWindow != 0 && X11FindOurWindow((uint32_t)pointer.insideWindow);
    if (!pointer.known || (!tracked && BackendMonotonicMs() - pointer.seenMs >= POSITION_REUSE_MS)) {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int mask = 0;
        XQueryPointer(x11.display, x11.root, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
        X11PointerSeen(rootX, rootY);
    }
    *point = pointer.position;
    return true;
}

void X11FreeCursors(void) {
    if (invisibleCursor != None) XFreeCursor(x11.display, invisibleCursor);
    if (arrowCursor != None) XFreeCursor(x11.display, arrowCursor);
    invisibleCursor = arrowCursor = None;
    pointer = {};
}
