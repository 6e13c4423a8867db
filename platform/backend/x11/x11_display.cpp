// The x11 display backend's table, as the backend table names it. Every entry but the close
// counts itself while it runs (x11.entriesUnderway): the fault guard's jump out of an entry leaves
// the count raised, and the close then knows that Xlib may still hold its lock.
#include "platform/backend/x11/x11_display.h"

#include "platform/backend/x11/x11_internal.h"

namespace {
struct EntryUnderway {
    EntryUnderway() { x11.entriesUnderway++; }
    ~EntryUnderway() { x11.entriesUnderway--; }
};

template <auto entry>
struct Counted;
template <typename Result, typename... Arguments, Result (*entry)(Arguments...)>
struct Counted<entry> {
    static Result Call(Arguments... arguments) {
        EntryUnderway underway;
        return entry(arguments...);
    }
};
}  // namespace

const DisplayBackend x11Display = {
    .name = "x11",
    .open = Counted<X11Open>::Call,
    .close = X11Close,
    .nowMs = BackendMonotonicMs,
    .wait = Counted<X11Wait>::Call,
    .screenRect = Counted<X11ScreenRect>::Call,
    .createWindow = Counted<X11CreateWindow>::Call,
    .destroyWindow = Counted<X11DestroyWindow>::Call,
    .isWindow = Counted<X11IsWindow>::Call,
    .clientSize = Counted<X11ClientSize>::Call,
    .parentOf = Counted<X11ParentOf>::Call,
    .findWindow = Counted<X11FindWindow>::Call,
    .foregroundWindow = Counted<X11ForegroundWindow>::Call,
    .setForegroundWindow = Counted<X11SetForegroundWindow>::Call,
    .cursorPos = Counted<X11CursorPos>::Call,
    .setCursor = Counted<X11SetCursor>::Call,
    .windowSurface = Counted<X11WindowSurface>::Call,
    .present = Counted<X11Present>::Call,
};
