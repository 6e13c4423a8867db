// The window that the full-screen mode is drawn into instead of a full-screen window of its own,
// as the process entry resolved it: a screen-saver daemon's, or an ordinary managed window of ours
// (--window) that ends the run when it is closed or a key is pressed in it. A daemon's window that
// is no usable window ends the full-screen mode with the entry's note; the other modes never look
// at it.
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/backend/x11/x11_internal.h"

namespace {

bool ownWindow = false;  // x11.hostWindow is our own --window
std::string unusableNote;

// A managed top-level window titled "Plivox" that the window manager may resize; the saver's
// window fills it. Its keys (also those over the saver's window, which takes none) and its close
// end the run.
Window CreateOwnWindow(void) {
    int width = std::min(OWN_WINDOW_WIDTH, DisplayWidth(x11.display, x11.screen));
    int height = std::min(OWN_WINDOW_HEIGHT, DisplayHeight(x11.display, x11.screen));
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = BlackPixel(x11.display, x11.screen);
    attributes.border_pixel = 0;
    attributes.colormap = x11.colormap;
    attributes.event_mask = StructureNotifyMask | KeyPressMask;
    X11TrapErrors();
    Window window = XCreateWindow(x11.display, x11.root, 0, 0, width, height, 0, x11.depth, InputOutput, x11.visual,
                                  CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    X11SetNames(window, OWN_WINDOW_TITLE, OWN_WINDOW_TITLE);
    XSetWMProtocols(x11.display, window, &x11.wmDeleteWindow, 1);
    XSizeHints size = {};
    size.flags = PSize;
    size.width = width;
    size.height = height;
    XSetWMNormalHints(x11.display, window, &size);
    XWMHints hints = {};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(x11.display, window, &hints);
    XMapWindow(x11.display, window);
    if (X11UntrapErrors() == 0) return window;
    X11TrapErrors();
    XDestroyWindow(x11.display, window);
    X11UntrapErrors();
    return 0;
}

// A foreign window that exists and tells us about its size changes.
Window WatchForeignWindow(uint32_t id) {
    if (id == 0 || !X11IsWindow(id)) return 0;
    X11TrapErrors();
    XSelectInput(x11.display, (Window)id, StructureNotifyMask);
    return X11UntrapErrors() == 0 ? (Window)id : 0;
}
}  // namespace

void X11ChooseHostWindow(void) {
    const DisplayRequest* request = PlatformDisplayRequest();
    ownWindow = false;
    x11.hostWindow = 0;
    switch (request->hostWindow) {
    case HOST_WINDOW_OWN:
        ownWindow = true;
        unusableNote = "plivox: a window of its own could not be made\n";
        x11.hostWindow = CreateOwnWindow();
        return;
    case HOST_WINDOW_GIVEN:
        unusableNote = request->unusableNote ? request->unusableNote : "";
        x11.hostWindow = WatchForeignWindow(request->givenWindow);
        return;
    case HOST_WINDOW_NONE:
        return;
    }
}

void X11ReleaseHostWindow(void) {
    if (ownWindow && x11.hostWindow) {
        X11TrapErrors();
        XDestroyWindow(x11.display, x11.hostWindow);
        X11UntrapErrors();
    }
    x11.hostWindow = 0;
    ownWindow = false;
}

void X11ReportUnusableHostWindow(void) { fputs(unusableNote.c_str(), stderr); }

bool X11TranslateHostWindowEvent(const XEvent& event) {
    if (!ownWindow || x11.hostWindow == 0 || event.xany.window != x11.hostWindow) return false;
    bool closed = event.type == ClientMessage && event.xclient.message_type == x11.wmProtocols &&
                  (Atom)event.xclient.data.l[0] == x11.wmDeleteWindow;
    if (event.type != KeyPress && !closed) return false;
    LayerRequestClose();
    return true;
}
