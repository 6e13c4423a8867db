// The message box: a small modal window with the text, line by line, and an OK button, closed by
// the button, Return, Escape, Space, the window manager's close or a termination signal. Over a
// full-screen window of ours it is unmanaged and takes the grabs, which go back afterwards. The
// text also goes to stderr, since under a screen-saver daemon nobody may see the window.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/backend/message_lines.h"
#include "platform/backend/termination_signals.h"
#include "platform/backend/x11/x11_internal.h"

namespace {
constexpr int MARGIN = 16;
constexpr int BUTTON_WIDTH = 80;
constexpr int BUTTON_HEIGHT = 26;
constexpr int MINIMUM_WIDTH = 240;

struct MessageBoxLayout {
    std::vector<std::string> lines;
    XFontStruct* font;
    int lineHeight;
    int width, height;
    XRectangle button;
};

MessageBoxLayout Layout(const char* text) {
    MessageBoxLayout layout = {};
    layout.lines = BackendSplitLines(text);
    layout.font = XLoadQueryFont(x11.display, "fixed");
    layout.lineHeight = layout.font ? layout.font->ascent + layout.font->descent : 13;
    int textWidth = 0;
    for (const std::string& line : layout.lines) {
        int width = layout.font ? XTextWidth(layout.font, line.c_str(), (int)line.size()) : 7 * (int)line.size();
        textWidth = std::max(textWidth, width);
    }
    layout.width = std::min(std::max(textWidth + 2 * MARGIN, MINIMUM_WIDTH), 4000);
    int textHeight = layout.lineHeight * (int)layout.lines.size();
    layout.height = std::min(MARGIN + textHeight + MARGIN + BUTTON_HEIGHT + MARGIN, 4000);
    layout.button = {(short)((layout.width - BUTTON_WIDTH) / 2), (short)(layout.height - MARGIN - BUTTON_HEIGHT),
                     BUTTON_WIDTH, BUTTON_HEIGHT};
    return layout;
}

void Draw(Window box, GC gc, const MessageBoxLayout& layout) {
    XClearWindow(x11.display, box);
    XSetForeground(x11.display, gc, BlackPixel(x11.display, x11.screen));
    int baseline = MARGIN + (layout.font ? layout.font->ascent : 10);
    for (const std::string& line : layout.lines) {
        XDrawString(x11.display, box, gc, MARGIN, baseline, line.c_str(), (int)line.size());
        baseline += layout.lineHeight;
    }
    const XRectangle& button = layout.button;
    XDrawRectangle(x11.display, box, gc, button.x, button.y, button.width - 1, button.height - 1);
    int labelWidth = layout.font ? XTextWidth(layout.font, "OK", 2) : 14;
    int labelBaseline = button.y + (button.height + (layout.font ? layout.font->ascent - layout.font->descent : 8)) / 2;
    XDrawString(x11.display, box, gc, button.x + (button.width - labelWidth) / 2, labelBaseline, "OK", 2);
    XFlush(x11.display);
}

bool InButton(const MessageBoxLayout& layout, int x, int y) {
    const XRectangle& button = layout.button;
    return x >= button.x && x < button.x + button.width && y >= button.y && y < button.y + button.height;
}

// True when the event ends the box.
bool HandleBoxEvent(const XEvent& event, Window box, GC gc, const MessageBoxLayout& layout) {
    switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0) Draw(box, gc, layout);
            return false;
        case ButtonRelease:
            return event.xbutton.button == Button1 && InButton(layout, event.xbutton.x, event.xbutton.y);
        case KeyPress: {
            KeySym key = XLookupKeysym((XKeyEvent*)&event.xkey, 0);
            return key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
        }
        case ClientMessage:
            return event.xclient.message_type == x11.wmProtocols && (Atom)event.xclient.data.l[0] == x11.wmDeleteWindow;
        default:
            return false;
    }
}

// Takes only the box's events and the exposures of our windows; the rest waits for the loop.
Bool BoxOrExposure(Display*, XEvent* event, XPointer boxPointer) {
    Window box = *(Window*)boxPointer;
    return event->xany.window == box || (event->type == Expose && X11FindOurWindow((uint32_t)event->xany.window));
}

void RunModalLoop(Window box, GC gc, const MessageBoxLayout& layout) {
    for (;;) {
        XEvent event;
        while (XCheckIfEvent(x11.display, &event, BoxOrExposure, (XPointer)&box)) {
            if (event.xany.window != box) {
                X11TranslateEvent(event);
            } else if (HandleBoxEvent(event, box, gc, layout)) {
                return;
            }
        }
        // A termination request ends the box and stays pending for the event loop.
        if (TerminationSignalPending()) return;
        X11KeepGrabs();
        pollfd sources[2] = {{ConnectionNumber(x11.display), POLLIN, 0}, {TerminationSignalPipe(), POLLIN, 0}};
        poll(sources, 2, X11GrabRetryTimeout());
        XEventsQueued(x11.display, QueuedAfterReading);
    }
}
}  // namespace

int X11MessageBox(uint32_t owner, const char* text, const char* caption, UINT) {
    fprintf(stderr, "plivox: %s\n", text ? text : "");
    if (!x11.display) return IDOK;
    MessageBoxLayout layout = Layout(text);
    RECT screen;
    X11ScreenRect(&screen);
    X11Window* fullScreen = X11FullScreenWindow();

    XSetWindowAttributes attributes = {};
    attributes.background_pixel = WhitePixel(x11.display, x11.screen);
    attributes.border_pixel = BlackPixel(x11.display, x11.screen);
    attributes.override_redirect = fullScreen != nullptr;
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    Window parent = x11.hostWindow ? x11.hostWindow : x11.root;
    Window box = XCreateWindow(x11.display, parent, std::max(0, ((int)screen.right - layout.width) / 2),
                               std::max(0, ((int)screen.bottom - layout.height) / 2), layout.width, layout.height,
                               1, CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel | CWBorderPixel | CWOverrideRedirect | CWEventMask, &attributes);
    X11SetNames(box, "Plivox", caption ? caption : "Error");
    XSetWMProtocols(x11.display, box, &x11.wmDeleteWindow, 1);
    XChangeProperty(x11.display, box, x11.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    (const unsigned char*)&x11.netWmWindowTypeDialog, 1);
    if (owner && X11IsWindow(owner)) XSetTransientForHint(x11.display, box, (Window)owner);
    GC gc = XCreateGC(x11.display, box, 0, nullptr);
    if (layout.font) XSetFont(x11.display, gc, layout.font->fid);
    XMapRaised(x11.display, box);
    if (fullScreen) X11TakeGrabs(box);
    XFlush(x11.display);

    RunModalLoop(box, gc, layout);

    XFreeGC(x11.display, gc);
    X11ReleaseGrabs(box);
    XDestroyWindow(x11.display, box);
    if (layout.font) XFreeFont(x11.display, layout.font);
    if (X11Window* stillThere = X11FullScreenWindow()) {
        XRaiseWindow(x11.display, stillThere->id);
        X11TakeGrabs(stillThere->id);
    }
    // As on the platform, the box is gone from the screen when the call returns.
    XSync(x11.display, False);
    return IDOK;
}
