// The keyboard and pointer grabs of a full-screen window (or of a pop-up over it). The pointer's
// events over our own windows still go to those windows (a button of the pop-up), the rest to
// the grab window; every key goes to the grab window. Another client may hold either grab when
// ours is asked for: a second saver started at the same moment, an open menu. Whatever could not
// be had is asked for again every GRAB_RETRY_MS for as long as the window stays mapped, so that
// the saver ends up with the input once the other lets go.
#include <cstdint>

#include "platform/backend/x11/x11_internal.h"

namespace {
constexpr uint64_t GRAB_RETRY_MS = 100;

struct GrabState {
    Window window;  // the window that should hold the grabs, or 0
    bool mapped;
    bool keyboard, pointer;  // held
    uint64_t nextAttemptMs;
};
GrabState grab;

bool Pending(void) { return grab.window != 0 && grab.mapped && !(grab.keyboard && grab.pointer); }

void Attempt(void) {
    if (!grab.keyboard) {
        grab.keyboard =
            XGrabKeyboard(x11.display, grab.window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    }
    if (!grab.pointer) {
        grab.pointer = XGrabPointer(x11.display, grab.window, True,
                                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    }
    grab.nextAttemptMs = BackendMonotonicMs() + GRAB_RETRY_MS;
}
}  // namespace

void X11TakeGrabs(Window window) {
    // The window was mapped by a request before this one, which the server handles first.
    grab = {window, true, false, false, 0};
    Attempt();
}

void X11ReleaseGrabs(Window window) {
    if (grab.window == 0 || (window != 0 && window != grab.window)) return;
    if (grab.keyboard) XUngrabKeyboard(x11.display, CurrentTime);
    if (grab.pointer) XUngrabPointer(x11.display, CurrentTime);
    grab = {};
}

void X11GrabWindowMapped(Window window, bool mapped) {
    if (window == 0 || window != grab.window) return;
    grab.mapped = mapped;
    if (mapped) {
        grab.nextAttemptMs = 0;
    } else {
        // The server ends the grabs of a window that can no longer be seen.
        grab.keyboard = grab.pointer = false;
    }
}

void X11KeepGrabs(void) {
    if (Pending() && BackendMonotonicMs() >= grab.nextAttemptMs) Attempt();
}

int X11GrabRetryTimeout(void) {
    if (!Pending()) return -1;
    uint64_t now = BackendMonotonicMs();
    return grab.nextAttemptMs > now ? (int)(grab.nextAttemptMs - now) : 0;
}
