// Windows and their properties: creating our windows (a topmost full-screen window that holds
// the keyboard and pointer, a child of any window, or a managed top-level window), the names
// other programs see, questions about any window of the display (ours or foreign), the search of
// the top-level windows, and the active window as the window manager keeps it.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/backend/x11/x11_internal.h"

namespace {
constexpr int X11_MAX_SIZE = 32767;
constexpr long NAME_LENGTH_LIMIT = 1024;  // in 32-bit units, as properties are read

constexpr long WINDOW_EVENTS = ExposureMask | StructureNotifyMask;
// Crossings tell whether motion events follow the pointer (x11_cursor.cpp).
constexpr long INPUT_EVENTS = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                              PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask;

int ClampSize(int size) { return std::clamp(size, 0, X11_MAX_SIZE); }

// Whether the window has the text property (8-bit data of the given type, any type for
// AnyPropertyType), and whether it equals the title without regard to case. The property's
// length counts: a name with a NUL inside is not the part before the NUL.
bool TextPropertyMatches(Window window, Atom property, Atom wantedType, const char* title, bool* present) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    *present = XGetWindowProperty(x11.display, window, property, 0, NAME_LENGTH_LIMIT, False, wantedType, &type,
                                  &format, &count, &remaining, &data) == Success &&
               data && format == 8 && (wantedType == AnyPropertyType || type == wantedType);
    bool matches = *present && remaining == 0 && count == strlen(title) &&
                   strncasecmp((const char*)data, title, count) == 0;
    if (data) XFree(data);
    return matches;
}

// The name as a window manager shows it: _NET_WM_NAME when the window has one, else WM_NAME.
bool NameMatches(Window window, const char* title) {
    bool present = false;
    bool matches = TextPropertyMatches(window, x11.netWmName, x11.utf8String, title, &present);
    if (present) return matches;
    return TextPropertyMatches(window, XA_WM_NAME, AnyPropertyType, title, &present);
}

bool ClassMatches(Window window, const char* className) {
    XClassHint hint = {};
    if (!XGetClassHint(x11.display, window, &hint)) return false;
    bool matches = hint.res_class && strcasecmp(hint.res_class, className) == 0;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return matches;
}

bool IsOverrideRedirect(Window window) {
    XWindowAttributes attributes;
    X11TrapErrors();
    bool known = XGetWindowAttributes(x11.display, window, &attributes);
    X11UntrapErrors();
    return known && attributes.override_redirect;
}

bool HasWmState(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(x11.display, window, x11.wmState, 0, 0, False, AnyPropertyType, &type, &format,
                                    &count, &remaining, &data) == Success &&
                 type != None;
    if (data) XFree(data);
    return found;
}

// Children topmost first, as a search of the stacking order meets them; none when the window
// has gone.
std::vector<Window> ChildrenTopmostFirst(Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (!XQueryTree(x11.display, window, &root, &parent, &children, &count)) return result;
    for (unsigned int i = count; i > 0; i--) result.push_back(children[i - 1]);
    if (children) XFree(children);
    return result;
}

// The client windows inside a reparenting window manager's frame: on each branch the first
// window that carries WM_STATE. Windows inside a client are its children, never top level.
void AppendFramedClients(Window frame, std::vector<Window>* windows) {
    for (Window child : ChildrenTopmostFirst(frame)) {
        if (HasWmState(child)) {
            windows->push_back(child);
        } else {
            AppendFramedClients(child, windows);
        }
    }
}

// The windows the platform counts as top level: the children of the root, and in the frame of
// each the client windows that the window manager put there.
std::vector<Window> TopLevelWindows(void) {
    std::vector<Window> windows;
    for (Window child : ChildrenTopmostFirst(x11.root)) {
        windows.push_back(child);
        if (!HasWmState(child)) AppendFramedClients(child, &windows);
    }
    return windows;
}

// Raises the window and gives it the keyboard focus directly, as without a window manager.
bool RaiseAndFocus(Window window) {
    X11TrapErrors();
    XRaiseWindow(x11.display, window);
    XSetInputFocus(x11.display, window, RevertToParent, CurrentTime);
    return X11UntrapErrors() == 0;
}

void AskWindowManagerToActivate(Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x11.netActiveWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // source: an application
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x11.display, x11.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(x11.display);
}
}  // namespace

void X11SetNames(Window window, const char* className, const char* title) {
    const char* name = title ? title : "";
    XStoreName(x11.display, window, name);
    XChangeProperty(x11.display, window, x11.netWmName, x11.utf8String, 8, PropModeReplace,
                    (const unsigned char*)name, (int)strlen(name));
    XClassHint hint;
    hint.res_name = (char*)"plivox";
    hint.res_class = (char*)(className ? className : "");
    XSetClassHint(x11.display, window, &hint);
}

void X11ScreenRect(RECT* rect) {
    *rect = {0, 0, 0, 0};
    if (!x11.display) return;
    int width = 0, height = 0;
    if (x11.hostWindow && X11ClientSize((uint32_t)x11.hostWindow, &width, &height)) {
        *rect = {0, 0, width, height};
        return;
    }
    *rect = {0, 0, x11.screenWidth, x11.screenHeight};
}

uint32_t X11CreateWindow(const BackendWindowDesc* desc) {
    if (!x11.display || !desc) return 0;
    bool topLevel = desc->parent == 0;
    bool fullScreen = topLevel && (desc->style & WS_POPUP) && (desc->exStyle & WS_EX_TOPMOST);
    bool hosted = fullScreen && X11HostWindowAsked();
    if (hosted && x11.hostWindow == 0) {
        X11ReportUnusableHostWindow();
        return 0;
    }
    bool unmanaged = fullScreen && !hosted;
    Window parent = !topLevel ? (Window)desc->parent : hosted ? x11.hostWindow : x11.root;
    int width = ClampSize(desc->width), height = ClampSize(desc->height);

    XSetWindowAttributes attributes = {};
    attributes.background_pixmap = None;  // exposed areas are shown again from the surface
    attributes.border_pixel = 0;
    attributes.colormap = x11.colormap;
    attributes.override_redirect = unmanaged;
    // Inside a daemon's window the daemon owns the input and decides when the saver ends.
    attributes.event_mask = WINDOW_EVENTS | (hosted ? 0 : INPUT_EVENTS) | (unmanaged ? VisibilityChangeMask : 0);
    X11TrapErrors();
    Window window = XCreateWindow(x11.display, parent, desc->x, desc->y, std::max(width, 1), std::max(height, 1),
                                  0, x11.depth, InputOutput, x11.visual,
                                  CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWEventMask,
                                  &attributes);
    X11SetNames(window, desc->className, desc->title);
    if (topLevel && !unmanaged) {
        XSetWMProtocols(x11.display, window, &x11.wmDeleteWindow, 1);
        XSizeHints hints = {};
        hints.flags = USPosition | USSize;
        hints.x = desc->x;
        hints.y = desc->y;
        hints.width = width;
        hints.height = height;
        XSetWMNormalHints(x11.display, window, &hints);
        if (desc->owner) XSetTransientForHint(x11.display, window, (Window)desc->owner);
    }
    XMapRaised(x11.display, window);
    if (X11UntrapErrors() != 0) {
        // Most often a parent that names no window.
        X11TrapErrors();
        XDestroyWindow(x11.display, window);
        X11UntrapErrors();
        if (hosted) X11ReportUnusableHostWindow();
        return 0;
    }

    X11Window record = {};
    record.id = window;
    record.topLevel = topLevel;
    record.fullScreen = unmanaged;
    record.hosted = hosted;
    record.width = width;
    record.height = height;
    x11.windows[(uint32_t)window] = record;
    if (unmanaged) X11TakeGrabs(window);
    return (uint32_t)window;
}

void X11DestroyWindow(uint32_t id) {
    X11Window* window = X11FindOurWindow(id);
    if (!window) return;
    X11FreeSurface(&window->surface);
    if (!window->gone) {
        X11ReleaseGrabs(window->id);
        X11TrapErrors();
        XDestroyWindow(x11.display, window->id);
        X11UntrapErrors();
    }
    x11.windows.erase(id);
}

bool X11IsWindow(uint32_t id) {
    if (!x11.display || id == 0) return false;
    if (X11Window* window = X11FindOurWindow(id)) return !window->gone;
    XWindowAttributes attributes;
    X11TrapErrors();
    Status status = XGetWindowAttributes(x11.display, (Window)id, &attributes);
    return X11UntrapErrors() == 0 && status != 0;
}

bool X11ClientSize(uint32_t id, int* width, int* height) {
    if (!x11.display || id == 0) return false;
    if (X11Window* window = X11FindOurWindow(id)) {
        if (window->gone) return false;
        *width = window->width;
        *height = window->height;
        return true;
    }
    XWindowAttributes attributes;
    X11TrapErrors();
    Status status = XGetWindowAttributes(x11.display, (Window)id, &attributes);
    if (X11UntrapErrors() != 0 || status == 0) return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

uint32_t X11ParentOf(uint32_t id) {
    if (!x11.display || id == 0) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    X11TrapErrors();
    Status status = XQueryTree(x11.display, (Window)id, &root, &parent, &children, &count);
    int error = X11UntrapErrors();
    if (children) XFree(children);
    if (error != 0 || status == 0 || parent == root) return 0;
    return (uint32_t)parent;
}

uint32_t X11FindWindow(const char* className, const char* title) {
    if (!x11.display) return 0;
    X11TrapErrors();
    std::vector<Window> candidates = TopLevelWindows();
    Window found = 0;
    for (Window window : candidates) {
        if ((!className || ClassMatches(window, className)) && (!title || NameMatches(window, title))) {
            found = window;
            break;
        }
    }
    X11UntrapErrors();
    return (uint32_t)found;
}

uint32_t X11ForegroundWindow(void) {
    if (!x11.display) return 0;
    if (X11WindowManagerRuns()) return (uint32_t)X11ReadWindowProperty(x11.root, x11.netActiveWindow);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x11.display, &focus, &revert);
    return focus == None || focus == PointerRoot ? 0 : (uint32_t)focus;
}

bool X11SetForegroundWindow(uint32_t id) {
    if (!X11IsWindow(id)) return false;
    if (X11Window* window = X11FindOurWindow(id)) {
        // A child (a preview, or a saver inside a daemon's window) never takes the focus itself.
        if (!window->topLevel || window->hosted) return true;
        if (window->fullScreen) return RaiseAndFocus(window->id);
    }
    if (X11WindowManagerRuns() && !IsOverrideRedirect((Window)id)) {
        AskWindowManagerToActivate((Window)id);
        return true;
    }
    return RaiseAndFocus((Window)id);
}
