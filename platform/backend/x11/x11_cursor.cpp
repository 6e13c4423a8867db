// The cursor: an invisible cursor for BACKEND_CURSOR_NONE, the standard left_ptr for the arrow,
// defined on our windows; and the pointer's position in root (screen) coordinates.
#include <X11/cursorfont.h>

#include "platform/backend/x11/x11_internal.h"

namespace {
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

bool X11CursorPos(POINT* point) {
    if (!x11.display || !point) return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    XQueryPointer(x11.display, x11.root, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
    *point = {rootX, rootY};
    return true;
}

void X11FreeCursors(void) {
    if (invisibleCursor != None) XFreeCursor(x11.display, invisibleCursor);
    if (arrowCursor != None) XFreeCursor(x11.display, arrowCursor);
    invisibleCursor = arrowCursor = None;
}
