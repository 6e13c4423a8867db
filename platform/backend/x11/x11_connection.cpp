// The connection to the X server: opening the display (DISPLAY, or the one the process entry
// names) within a bounded wait for the server's answer, the checks of its pixel format and
// extensions, the trapping of protocol errors (a handle that names no window is an error result,
// never a crash), and the end of the run when the server goes away.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend/logind/logind_power.h"
#include "platform/backend/monotonic_clock.h"
#include "platform/backend/termination_signals.h"
#include "platform/backend/x11/x11_internal.h"

X11Connection x11;

namespace {
bool trapping = false;
unsigned long trapSerial = 0;
int trappedError = 0;

int OnProtocolError(Display*, XErrorEvent* error) {
    // Errors outside a trap come from requests whose failure nobody waits for (a window that
    // went away between two calls); they are dropped.
    if (trapping && error->serial >= trapSerial && trappedError == 0) trappedError = error->error_code;
    return 0;
}

int OnConnectionLost(Display*) {
    // The server is gone: nothing can be drawn or read any more, and Xlib allows no return from
    // here. The run ends as a close would, with exit code 0: output flushed, and no exit-time
    // destructors racing the sound thread. The shared-memory segments were already marked for
    // removal and go with the process.
    fflush(nullptr);
    _exit(0);
}

const char* VisualClassName(int visualClass) {
    switch (visualClass) {
        case StaticGray: return "StaticGray";
        case GrayScale: return "GrayScale";
        case StaticColor: return "StaticColor";
        case PseudoColor: return "PseudoColor";
        case TrueColor: return "TrueColor";
        case DirectColor: return "DirectColor";
        default: return "an unknown class";
    }
}

int BitsPerPixel(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = 0;
    for (int i = 0; i < count; i++) {
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    }
    if (formats) XFree(formats);
    return bits;
}

// The surfaces are converted when presented to any TrueColor visual of depth 16, 24 or 32; on
// any other display the run cannot draw, and one line says why.
bool ChoosePixelFormat(Display* display, Visual* visual, int depth, X11PixelFormat* format) {
    const char* visualClass = VisualClassName(visual->c_class);
    if (visual->c_class != TrueColor || (depth != 16 && depth != 24 && depth != 32)) {
        fprintf(stderr,
                "plivox: cannot draw on this display: its visual is %s of depth %d, and Plivox needs TrueColor of "
                "depth 16, 24 or 32\n",
                visualClass, depth);
        return false;
    }
    std::string problem;
    if (!X11MakePixelFormat(visual->red_mask, visual->green_mask, visual->blue_mask, BitsPerPixel(display, depth),
                            ImageByteOrder(display) == MSBFirst, format, &problem)) {
        fprintf(stderr, "plivox: cannot draw on this display: its visual, %s of depth %d, has %s\n", visualClass,
                depth, problem.c_str());
        return false;
    }
    return true;
}

void InternAtoms(void) {
    const char* names[] = {"WM_PROTOCOLS",       "WM_DELETE_WINDOW",         "_NET_WM_NAME",
                           "UTF8_STRING",        "_NET_ACTIVE_WINDOW",       "_NET_SUPPORTING_WM_CHECK",
                           "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG", "WM_STATE"};
    Atom atoms[9];
    XInternAtoms(x11.display, (char**)names, 9, False, atoms);
    x11.wmProtocols = atoms[0];
    x11.wmDeleteWindow = atoms[1];
    x11.netWmName = atoms[2];
    x11.utf8String = atoms[3];
    x11.netActiveWindow = atoms[4];
    x11.netSupportingWmCheck = atoms[5];
    x11.netWmWindowType = atoms[6];
    x11.netWmWindowTypeDialog = atoms[7];
    x11.wmState = atoms[8];
}

// XOpenDisplay waits without bound for the server's answer to the connection, so a server that
// accepts and stays silent would hold the run for ever. The open runs on a thread of its own,
// which hands the display over through a pipe, while this thread waits at most
// CONNECT_WAIT_MS. SIGTERM or SIGINT meanwhile ends the run at once, as a close would. Past the
// wait the thread is left blocked; the run ends.
constexpr int CONNECT_WAIT_MS = 5000;

struct DisplayOpening {
    const char* name;
    int handOver;  // the pipe's write end
};

void* OpenOnItsOwnThread(void* argument) {
    DisplayOpening* opening = (DisplayOpening*)argument;
    Display* display = XOpenDisplay(opening->name);
    ssize_t written = write(opening->handOver, &display, sizeof display);
    (void)written;  // the pipe holds far more than one pointer
    delete opening;
    return nullptr;
}

// The open display, or null after one line on standard error that says why there is none.
Display* OpenDisplayWithinTheWait(const char* name) {
    int handOver[2];
    if (pipe2(handOver, O_CLOEXEC) != 0) {
        fputs("plivox: cannot open display\n", stderr);
        return nullptr;
    }
    pthread_t opener;
    DisplayOpening* opening = new DisplayOpening{name, handOver[1]};
    if (pthread_create(&opener, nullptr, OpenOnItsOwnThread, opening) != 0) {
        delete opening;
        close(handOver[0]);
        close(handOver[1]);
        fputs("plivox: cannot open display\n", stderr);
        return nullptr;
    }
    pthread_detach(opener);
    uint64_t deadline = BackendMonotonicMs() + CONNECT_WAIT_MS;
    for (;;) {
        uint64_t now = BackendMonotonicMs();
        int timeout = now < deadline ? (int)(deadline - now) : 0;
        pollfd sources[2] = {{handOver[0], POLLIN, 0}, {TerminationSignalPipe(), POLLIN, 0}};
        int ready = poll(sources, 2, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready > 0 && (sources[0].revents & POLLIN)) break;
        if (ready > 0 && (sources[1].revents & POLLIN)) {
            fflush(nullptr);
            _exit(0);
        }
        // Both pipe ends stay open: the blocked thread may still write once the run has ended.
        fprintf(stderr, "plivox: the X display did not answer within %d seconds\n", CONNECT_WAIT_MS / 1000);
        return nullptr;
    }
    Display* display = nullptr;
    bool handedOver = read(handOver[0], &display, sizeof display) == (ssize_t)sizeof display;
    close(handOver[0]);
    close(handOver[1]);
    if (!handedOver || !display) {
        fputs("plivox: cannot open display\n", stderr);
        return nullptr;
    }
    return display;
}
}  // namespace

void X11TrapErrors(void) {
    trapping = true;
    trappedError = 0;
    trapSerial = NextRequest(x11.display);
}

int X11UntrapErrors(void) {
    XSync(x11.display, False);
    trapping = false;
    return trappedError;
}

bool X11Open(void) {
    if (x11.display) return true;
    Display* display = OpenDisplayWithinTheWait(PlatformDisplayRequest()->displayName);
    if (!display) return false;
    XSetErrorHandler(OnProtocolError);
    XSetIOErrorHandler(OnConnectionLost);

    int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    int depth = DefaultDepth(display, screen);
    X11PixelFormat pixelFormat;
    if (!ChoosePixelFormat(display, visual, depth, &pixelFormat)) {
        XCloseDisplay(display);
        return false;
    }

    x11.display = display;
    x11.screen = screen;
    x11.root = RootWindow(display, screen);
    x11.visual = visual;
    x11.depth = depth;
    x11.pixelFormat = pixelFormat;
    x11.screenWidth = DisplayWidth(display, screen);
    x11.screenHeight = DisplayHeight(display, screen);
    x11.colormap = DefaultColormap(display, screen);
    XGCValues values = {};
    values.graphics_exposures = False;
    x11.gc = XCreateGC(display, x11.root, GCGraphicsExposures, &values);
    x11.shmAvailable = XShmQueryExtension(display);
    InternAtoms();
    X11ChooseHostWindow();
    x11.lastActiveWindow = X11ReadWindowProperty(x11.root, x11.netActiveWindow);
    x11.applicationActive = false;
    // Activation changes, windows that map above a full-screen window of ours, and the size of
    // the screen.
    XSelectInput(display, x11.root, PropertyChangeMask | SubstructureNotifyMask | StructureNotifyMask);
    TerminationSignalPipe();
    LogindPowerOpen();
    XFlush(display);
    return true;
}

void X11Close(void) {
    if (!x11.display) return;
    if (x11.entriesUnderway > 0) {
        // A fault jumped out of an entry, possibly from inside Xlib with its lock held: any call
        // on the connection, or any library's exit-time work, could wait for ever. The run ends
        // here with exit code 0, as the fault guard ends it; the server frees what it held.
        _exit(0);
    }
    X11ReleaseGrabs(0);
    X11TrapErrors();
    for (auto& [id, window] : x11.windows) {
        X11FreeSurface(&window.surface);
        if (!window.gone) XDestroyWindow(x11.display, window.id);
    }
    X11UntrapErrors();
    x11.windows.clear();
    X11ReleaseHostWindow();
    X11FreeCursors();
    XFreeGC(x11.display, x11.gc);
    XCloseDisplay(x11.display);
    x11.display = nullptr;
    LogindPowerClose();
}

X11Window* X11FindOurWindow(uint32_t id) {
    auto found = x11.windows.find(id);
    return found == x11.windows.end() ? nullptr : &found->second;
}

Window X11ReadWindowProperty(Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    X11TrapErrors();
    int status = XGetWindowProperty(x11.display, window, property, 0, 1, False, XA_WINDOW, &type, &format,
                                    &count, &remaining, &data);
    X11UntrapErrors();
    Window value = 0;
    if (status == Success && data && type == XA_WINDOW && format == 32 && count == 1) {
        value = (Window)((unsigned long*)data)[0];
    }
    if (data) XFree(data);
    return value;
}

bool X11WindowManagerRuns(void) {
    Window check = X11ReadWindowProperty(x11.root, x11.netSupportingWmCheck);
    return check != 0 && X11ReadWindowProperty(check, x11.netSupportingWmCheck) == check;
}
