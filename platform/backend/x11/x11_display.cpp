// The x11 display backend's table, as the backend table names it. Every entry but the close
// counts itself while it runs (x11.entriesUnderway): the fault guard's jump out of an entry leaves
// the count raised, and the close then knows that Xlib may still hold its lock.
#include "platform/backend/x11/x11_display.h"

#include "platform/backend/x11/x11_internal.h"
#include "platform/backend/x11/x11_text.h"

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
    "x11",
    Counted<X11Open>::Call,
    X11Close,
    Counted<X11NowMs>::Call,
    Counted<X11Wait>::Call,
    Counted<X11ScreenRect>::Call,
    Counted<X11CreateWindow>::Call,
    Counted<X11DestroyWindow>::Call,
    Counted<X11IsWindow>::Call,
    Counted<X11ClientSize>::Call,
    Counted<X11ParentOf>::Call,
    Counted<X11FindWindow>::Call,
    Counted<X11ForegroundWindow>::Call,
    Counted<X11SetForegroundWindow>::Call,
    Counted<X11CursorPos>::Call,
    Counted<X11SetCursor>::Call,
    Counted<X11WindowSurface>::Call,
    Counted<X11Present>::Call,
    Counted<X11MessageBox>::Call,
    Counted<X11DrawText>::Call,
    Counted<X11TextMetrics>::Call,
};
