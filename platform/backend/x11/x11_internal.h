// What the x11 backend's files share: the connection, the trapping of protocol errors, the record
// of the windows this process created, and the entry points each file provides to the others.
// Window IDs are X window IDs; a record exists only for our own windows.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <map>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/monotonic_clock.h"
#include "platform/backend/x11/x11_pixel_format.h"

// A window's pixels as the server sees them: a shared-memory image when the server can attach
// the segment, a plain client-side image otherwise. The layer draws into `pixels`: the image's
// own memory when the server's format is the layer's, else a buffer of its own that presenting
// converts into the image.
struct X11Surface {
    XImage* image;
    XShmSegmentInfo shm;
    bool shared;
    uint32_t* pixels;
    int stride;           // of pixels, in pixels
    uint32_t generation;  // as windowSurface reports it
};

struct X11Window {
    Window id;
    // As user32 gave it.
    BackendWindowRole role;
    Window saver;  // a pop-up drawn as a child of the saver's window: that window, else 0
    bool grabs;    // holds the keyboard and pointer while mapped: the full screen, or a pop-up over it
    bool gone;     // destroyed by the server (its parent went); only the record is left
    int width, height;
    X11Surface surface;  // image null until windowSurface first asks
    bool showWhole;      // the server lost the picture or has none: the next present sends it all
};

struct X11Connection {
    Display* display;
    int screen;
    Window root;
    Visual* visual;
    int depth;
    X11PixelFormat pixelFormat;
    int screenWidth, screenHeight;  // the root window's size, as its real events report it
    Colormap colormap;
    GC gc;
    bool shmAvailable;
    Window hostWindow;  // the window the full-screen mode is drawn into (x11_host_window.cpp), or 0
    Window lastActiveWindow;  // the last value of _NET_ACTIVE_WINDOW seen
    bool applicationActive;   // one of our windows has the focus
    int entriesUnderway;      // entries of the backend's table running now (x11_display.cpp)
    Atom wmProtocols, wmDeleteWindow, netWmName, utf8String, netActiveWindow, netSupportingWmCheck,
        netWmWindowType, netWmWindowTypeDialog, wmState;
    std::map<uint32_t, X11Window> windows;
};

extern X11Connection x11;

// Protocol errors between the two calls are caught, not reported; X11UntrapErrors waits for the
// server to answer everything sent since X11TrapErrors and returns the first error code, or 0.
void X11TrapErrors(void);
int X11UntrapErrors(void);

X11Window* X11FindOurWindow(uint32_t id);
// The saver's window of ours that covers the screen, not gone, or null.
X11Window* X11FullScreenWindow(void);
// True when id is one of our windows or lies a few levels inside one of them.
bool X11IsOurWindowOrInside(Window id);
// A window's root, parent and children (bottom first), any of them null when not wanted; false
// when the window names none. Errors go to the caller, never to the error handler.
bool X11QueryTree(Window window, Window* root, Window* parent, std::vector<Window>* children);

// Reads a property that holds one window ID (such as _NET_ACTIVE_WINDOW); 0 when absent.
Window X11ReadWindowProperty(Window window, Atom property);
// True when a window manager that follows the EWMH conventions runs.
bool X11WindowManagerRuns(void);

// The keyboard and pointer grabs, held by one window at a time (the full-screen window, or a
// pop-up over it). X11TakeGrabs asks for both at once; what another client holds is asked
// for again by X11KeepGrabs, at a modest rate, for as long as the window is mapped.
void X11TakeGrabs(Window window);
// Gives the grabs up if the window holds them or waits for them (0: whichever window does).
void X11ReleaseGrabs(Window window);
// The server reported the window mapped or unmapped; an unmapped window has lost its grabs.
void X11GrabWindowMapped(Window window, bool mapped);
// Asks again for a grab that is still missing, once its retry is due.
void X11KeepGrabs(void);
// Milliseconds until X11KeepGrabs next has work, as a poll timeout: -1 when it has none.
int X11GrabRetryTimeout(void);

// Raises the full-screen windows above the others, at once or when the last raise is long
// enough ago; X11KeepOnTop makes a raise that waits once it is due.
void X11RaiseFullScreen(void);
void X11KeepOnTop(void);
// Milliseconds until X11KeepOnTop next has work, as a poll timeout: -1 when it has none.
int X11RaiseTimeout(void);

// Turns one event into input messages for the layer; true when it queued anything or called
// back into the layer.
bool X11TranslateEvent(const XEvent& event);

// Cursors: hides or shows the cursor over a window (0: all of ours).
void X11SetCursor(uint32_t window, BackendCursor cursor);
bool X11CursorPos(POINT* point);
// An event told the pointer's position (root coordinates).
void X11PointerSeen(int rootX, int rootY);
// The pointer entered or left one of our windows that report its motion.
void X11PointerCrossed(Window window, bool entered);
// At close: frees the cursors and forgets what was known of the pointer.
void X11FreeCursors(void);

// Surfaces and presenting.
bool X11WindowSurface(uint32_t window, BackendSurface* surface);
// A zeroed client-side image in the server's pixel format; null when memory runs out.
XImage* X11CreatePlainImage(int width, int height);
void X11Present(uint32_t window, const RECT* rects, int count);
void X11FreeSurface(X11Surface* surface);
// Shows the given rectangle of a window's surface again (after an Expose); the next present sends
// the whole surface.
void X11Repaint(X11Window* window, int x, int y, int width, int height);

// Windows.
void X11ScreenRect(RECT* rect);
uint32_t X11CreateWindow(const BackendWindowDesc* desc);
void X11DestroyWindow(uint32_t window);
bool X11IsWindow(uint32_t window);
bool X11ClientSize(uint32_t window, int* width, int* height);
uint32_t X11ParentOf(uint32_t window);
uint32_t X11FindWindow(const char* className, const char* title);
uint32_t X11ForegroundWindow(void);
bool X11SetForegroundWindow(uint32_t window);
// Sets WM_NAME, _NET_WM_NAME and WM_CLASS.
void X11SetNames(Window window, const char* className, const char* title);

// The window the full-screen mode is drawn into, as the process entry resolved it when the display
// opens: a daemon's or our own managed one (--window); x11.hostWindow is 0 when none was asked
// for or the one asked for is no usable window.
void X11ChooseHostWindow(void);
void X11ReleaseHostWindow(void);
// One line on standard error: the host window asked for is no window to draw into.
void X11ReportUnusableHostWindow(void);
// A close or a key of our own host window ends the run; true when the event was one of those.
bool X11TranslateHostWindowEvent(const XEvent& event);

// The connection and the event loop.
bool X11Open(void);
// Closes the connection; after a fault that jumped out of an entry of the backend's table it ends
// the process instead, with exit code 0.
void X11Close(void);
bool X11Wait(uint64_t deadlineMs);

