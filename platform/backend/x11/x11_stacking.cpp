// Keeping the full-screen windows above every other window: a window that maps over them or
// covers them has them raised again. A client that raises itself whenever it is covered would
// answer every raise with one of its own, as fast as the server goes; so raises come at least
// RAISE_INTERVAL_MS apart, and one asked for sooner is made when its turn comes (X11Wait wakes
// for it).
#include <cstdint>

#include "platform/backend/monotonic_clock.h"
#include "platform/backend/x11/x11_internal.h"

namespace {
constexpr uint64_t RAISE_INTERVAL_MS = 250;

bool raiseWanted = false;
uint64_t nextRaiseMs = 0;
}  // namespace

void X11RaiseFullScreen(void) {
    raiseWanted = true;
    X11KeepOnTop();
}

void X11KeepOnTop(void) {
    if (!raiseWanted) return;
    uint64_t now = BackendMonotonicMs();
    if (now < nextRaiseMs) return;
    for (const auto& [id, window] : x11.windows) {
        if (window.role == BACKEND_ROLE_FULL_SCREEN && !window.gone) XRaiseWindow(x11.display, window.id);
    }
    raiseWanted = false;
    nextRaiseMs = now + RAISE_INTERVAL_MS;
}

int X11RaiseTimeout(void) {
    if (!raiseWanted) return -1;
    uint64_t now = BackendMonotonicMs();
    return nextRaiseMs > now ? (int)(nextRaiseMs - now) : 0;
}
