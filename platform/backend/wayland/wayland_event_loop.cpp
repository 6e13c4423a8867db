// The event loop: the monotonic clock, and waiting for the compositor's events, a termination
// signal, a power event from the system bus or a deadline without using the processor in
// between. Frames are paced by the layer's timers alone (no frame callbacks), so an output that
// shows nothing costs nothing extra.
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/backend/logind/logind_power.h"
#include "platform/backend/termination_signals.h"
#include "platform/backend/wayland/wayland_internal.h"
#include "platform/backend/wayland/wayland_window_list.h"

bool WaylandReadEvents(int timeoutMs) {
    while (wl_display_prepare_read(wl.display) != 0) {
        if (wl_display_dispatch_pending(wl.display) < 0) return false;
    }
    if (wl_display_flush(wl.display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(wl.display);
        return false;
    }
    pollfd sources[3] = {{wl_display_get_fd(wl.display), POLLIN, 0}, {TerminationSignalPipe(), POLLIN, 0}, {-1, 0, 0}};
    LogindPowerPollEntry(&sources[2], &timeoutMs);
    int ready = poll(sources, 3, timeoutMs);
    if (ready > 0 && (sources[0].revents & (POLLIN | POLLHUP | POLLERR))) return wl_display_read_events(wl.display) == 0;
    wl_display_cancel_read(wl.display);
    return ready >= 0 || errno == EINTR;
}

bool WaylandWait(uint64_t deadlineMs) {
    if (!wl.display) return false;
    WindowListEndSearch();
    if (WaylandHandOnHeldInput()) return true;
    for (;;) {
        if (TakeTerminationRequest()) return true;
        wl.delivered = LogindPowerDispatch();
        if (wl_display_dispatch_pending(wl.display) < 0) WaylandConnectionLost();
        uint64_t now = BackendMonotonicMs();
        WaylandCheckFocusLoss(now);
        if (wl.delivered) return true;
        if (deadlineMs != UINT64_MAX && now >= deadlineMs) return true;
        uint64_t wake = deadlineMs;
        if (wl.focusLossDueMs != 0) wake = std::min(wake, wl.focusLossDueMs);
        int timeout = wake == UINT64_MAX ? -1 : (int)std::min<uint64_t>(wake > now ? wake - now : 0, INT_MAX);
        if (!WaylandReadEvents(timeout)) WaylandConnectionLost();
    }
}
