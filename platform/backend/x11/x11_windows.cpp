// Windows and their properties: creating our windows by their role (a topmost full-screen window
// that holds the keyboard and pointer, the saver inside a host window, a child of any window, a
// managed top-level window, a pop-up inside the saver's window or managed above its owner), the names
// other programs see, questions about any window of the display (ours or foreign), the search of
// the top-level windows, and the active window as the window manager keeps it.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/backend/rectangles.h"
#include "platform/backend/x11/x11_internal.h"

namespace {
constexpr long NAME_LENGTH_LIMIT = 1024;  // in 32-bit units, as properties are read
constexpr int FRAME_DEPTH = 3;
constexpr size_t FRAME_WINDOWS = 64;

constexpr long WINDOW_EVENTS = ExposureMask | StructureNotifyMask;
// Crossings tell whether motion events follow the pointer (x11_cursor.cpp).
constexpr long INPUT_EVENTS = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                              PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask;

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

// Children topmost first, as a search of the stacking order meets them, at most `limit` of
// them; none when the window has gone.
std::vector<Window> ChildrenTopmostFirst(Window window, size_t limit) {
    std::vector<Window> children;
    if (!X11QueryTree(window, nullptr, nullptr, &children)) return {};
    std::reverse(children.begin(), children.end());
    if (children.size() > limit) children.resize(limit);
    return children;
}

// The client windows inside a reparenting window manager's frame: on each branch the first
// window that carries WM_STATE, topmost branch first. Windows inside a client are its children,
// never top level. A frame holds its client a level or two down among a few decoration windows,
// so the search goes FRAME_DEPTH levels down and looks at FRAME_WINDOWS windows at most: a
// foreign tree of any depth or width costs a bounded number of round trips and no stack.
void AppendFramedClients(Window frame, std::vector<Window>* windows) {
    struct Branch {
        Window window;
        int depth;  // below the frame
    };
    std::vector<Branch> pending = {{frame, 0}};
    size_t looked = 0;
    while (!pending.empty()) {
        Branch branch = pending.back();
        pending.pop_back();
        if (branch.depth > 0 && HasWmState(branch.window)) {
            windows->push_back(branch.window);
            continue;
        }
        if (branch.depth == FRAME_DEPTH || looked == FRAME_WINDOWS) continue;
        std::vector<Window> children = ChildrenTopmostFirst(branch.window, FRAME_WINDOWS - looked);
        looked += children.size();
        // Bottom first onto the stack, so that the topmost child is taken next.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            pending.push_back({*child, branch.depth + 1});
        }
    }
}

// The windows the platform counts as top level: the children of the root, and in the frame of
// each the client windows that the window manager put there.
std::vector<Window> TopLevelWindows(void) {
    std::vector<Window> windows;
    for (Window child : ChildrenTopmostFirst(x11.root, SIZE_MAX)) {
        windows.push_back(child);
        if (!HasWmState(child)) AppendFramedClients(child, &windows);
    }
    return windows;
}

// The saver's window that a pop-up of the owner is drawn inside: the owner when it is the saver's,
// else the full screen when it shows; null for none.
X11Window* SaverWindowOf(uint32_t owner) {
    X11Window* window = X11FindOurWindow(owner);
    bool saver = window && !window->gone &&
                 (window->role == BACKEND_ROLE_FULL_SCREEN || window->role == BACKEND_ROLE_HOSTED ||
                  window->role == BACKEND_ROLE_OWN_WINDOW);
    return saver ? window : X11FullScreenWindow();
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
    hint.res_name = (char*)APPLICATION_ID;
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
    BackendWindowRole role = desc->role;
    bool inHostWindow = role == BACKEND_ROLE_HOSTED || role == BACKEND_ROLE_OWN_WINDOW;
    if (inHostWindow && x11.hostWindow == 0) {
        X11ReportUnusableHostWindow();
        return 0;
    }
    // A pop-up of the saver's window, and any pop-up while the full screen shows, is a child of the
    // saver's window: nothing comes between the two, and it shows wherever the saver shows, over
    // the screen or inside a daemon's window.
    X11Window* saver = role == BACKEND_ROLE_POPUP ? SaverWindowOf(desc->owner) : nullptr;
    bool unmanaged = role == BACKEND_ROLE_FULL_SCREEN;
    bool managed = role == BACKEND_ROLE_DIALOG || (role == BACKEND_ROLE_POPUP && !saver);
    // Over the full screen, a pop-up takes the keyboard and pointer from it while it shows.
    bool grabs = unmanaged || (saver && saver->role == BACKEND_ROLE_FULL_SCREEN);
    Window parent = role == BACKEND_ROLE_CHILD ? (Window)desc->parent
                    : inHostWindow             ? x11.hostWindow
                    : saver                    ? saver->id
                                               : x11.root;
    int width = ClampWindowSide(desc->width), height = ClampWindowSide(desc->height);

    XSetWindowAttributes attributes = {};
    attributes.background_pixmap = None;  // exposed areas are shown again from the surface
    attributes.border_pixel = 0;
    attributes.colormap = x11.colormap;
    attributes.override_redirect = unmanaged;
    // Inside a daemon's window the daemon owns the input and decides when the saver ends.
    attributes.event_mask =
        WINDOW_EVENTS | (inHostWindow ? 0 : INPUT_EVENTS) | (unmanaged ? VisibilityChangeMask : 0);
    X11TrapErrors();
    Window window = XCreateWindow(x11.display, parent, desc->x, desc->y, std::max(width, 1), std::max(height, 1),
                                  0, x11.depth, InputOutput, x11.visual,
                                  CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWEventMask,
                                  &attributes);
    X11SetNames(window, desc->className, desc->title);
    if (managed) {
        XSetWMProtocols(x11.display, window, &x11.wmDeleteWindow, 1);
        XSizeHints hints = {};
        hints.flags = USPosition | USSize;
        hints.x = desc->x;
        hints.y = desc->y;
        hints.width = width;
        hints.height = height;
        XSetWMNormalHints(x11.display, window, &hints);
        if (desc->owner) XSetTransientForHint(x11.display, window, (Window)desc->owner);
        if (role == BACKEND_ROLE_POPUP) {
            XChangeProperty(x11.display, window, x11.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                            (const unsigned char*)&x11.netWmWindowTypeDialog, 1);
        }
    }
    XMapRaised(x11.display, window);
    if (X11UntrapErrors() != 0) {
        // Most often a parent that names no window.
        X11TrapErrors();
        XDestroyWindow(x11.display, window);
        X11UntrapErrors();
        if (inHostWindow) X11ReportUnusableHostWindow();
        return 0;
    }

    X11Window record = {};
    record.id = window;
    record.role = role;
    record.saver = saver ? saver->id : 0;
    record.grabs = grabs;
    record.width = width;
    record.height = height;
    x11.windows[(uint32_t)window] = record;
    if (grabs) X11TakeGrabs(window);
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
    Window saver = window->grabs ? window->saver : 0;
    x11.windows.erase(id);
    // The full screen takes the input back from its pop-up.
    X11Window* fullScreen = X11FindOurWindow((uint32_t)saver);
    if (fullScreen && !fullScreen->gone) X11TakeGrabs(fullScreen->id);
}

X11Window* X11FullScreenWindow(void) {
    for (auto& [id, window] : x11.windows) {
        if (window.role == BACKEND_ROLE_FULL_SCREEN && !window.gone) return &window;
    }
    return nullptr;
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
    Window root = 0, parent = 0;
    if (!X11QueryTree((Window)id, &root, &parent, nullptr) || parent == root) return 0;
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
        // A child (a preview, a saver inside a daemon's window, a pop-up in it) never takes the
        // focus itself; what holds the grabs takes it directly.
        if (window->grabs) return RaiseAndFocus(window->id);
        if (window->role != BACKEND_ROLE_DIALOG && window->role != BACKEND_ROLE_POPUP) return true;
        if (window->saver) return true;
    }
    if (X11WindowManagerRuns() && !IsOverrideRedirect((Window)id)) {
        AskWindowManagerToActivate((Window)id);
        return true;
    }
    return RaiseAndFocus((Window)id);
}
