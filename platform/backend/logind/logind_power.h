// Power events for the desktop backends, from logind on the system bus: its PrepareForSleep
// signal becomes WM_POWERBROADCAST to every root window of ours, PBT_APMSUSPEND before the
// machine sleeps and PBT_APMRESUMESUSPEND after it wakes. Only the connection that owns the bus
// name org.freedesktop.login1 is heard. A backend's event loop polls the bus connection together
// with its other sources and dispatches here; without a system bus there are no power events.
#pragma once

#include <poll.h>

// Connects to the system bus ($DBUS_SYSTEM_BUS_ADDRESS, or its standard socket) and subscribes,
// waiting a short bounded time for the bus to confirm. False when there is no system bus.
bool LogindPowerOpen(void);
void LogindPowerClose(void);
// The connection as a poll entry (fd -1 while there is none); lowers *timeoutMs (-1: none) to
// the time by which the connection must be dispatched even when nothing arrives.
void LogindPowerPollEntry(pollfd* entry, int* timeoutMs);
// Handles what the connection has received or what has timed out; true when it queued a power
// message. A connection that fails is closed, and power events end with it.
bool LogindPowerDispatch(void);
