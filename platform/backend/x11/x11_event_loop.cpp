// The event loop: the monotonic clock, and waiting for events or a deadline without using the
// processor in between (poll on the connection). SIGTERM and SIGINT end the run as a close
// request would: the loop also polls their pipe (platform/backend/termination_signals.h) and then
// asks the layer to close. While it waits, the loop also asks again for grabs that are still
// missing and makes a raise of the full-screen windows that waited for its turn, and it polls the
// system bus connection of the power events as well.
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/backend/logind/logind_power.h"
#include "platform/backend/termination_signals.h"
#include "platform/backend/x11/x11_internal.h"

bool X11Wait(uint64_t deadlineMs) {
    if (!x11.display) return false;
    int pipeEnd = TerminationSignalPipe();
    for (;;) {
        X11KeepGrabs();
        X11KeepOnTop();
        bool delivered = false;
        if (TakeTerminationRequest()) delivered = true;
        if (LogindPowerDispatch()) delivered = true;
        // A stream of events that make no message (exposures, stacking) must not hold up the
        // deadline, so the deadline is checked between events too.
        while (!delivered && XPending(x11.display)) {
            XEvent event;
            XNextEvent(x11.display, &event);
            if (X11TranslateEvent(event)) delivered = true;
            if (deadlineMs != UINT64_MAX && BackendMonotonicMs() >= deadlineMs) break;
        }
        if (delivered) return true;
        uint64_t now = BackendMonotonicMs();
        if (deadlineMs != UINT64_MAX && now >= deadlineMs) return true;
        int timeout = deadlineMs == UINT64_MAX ? -1 : (int)std::min<uint64_t>(deadlineMs - now, INT_MAX);
        for (int work : {X11GrabRetryTimeout(), X11RaiseTimeout()}) {
            if (work >= 0 && (timeout < 0 || work < timeout)) timeout = work;
        }
        pollfd sources[3] = {{ConnectionNumber(x11.display), POLLIN, 0}, {pipeEnd, POLLIN, 0}, {-1, 0, 0}};
        LogindPowerPollEntry(&sources[2], &timeout);
        if (poll(sources, 3, timeout) < 0 && errno != EINTR) return false;
    }
}
