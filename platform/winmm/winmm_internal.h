// What the layer's winmm shares with its sound backends and with tests: the live counts of
// memory files, wave devices and headers, the hand-back of finished buffers from a backend, the
// notifier's queue, and a way to wait until every notification queued so far has reached its
// callback.
#pragma once

#include <cstdint>

#include "platform/win32.h"

int WinmmOpenFileCount(void);
int WinmmOpenDeviceCount(void);
// Headers prepared on an open device and not unprepared yet (queued ones included).
int WinmmPreparedHeaderCount(void);
// Headers written and not yet handed back as done.
int WinmmQueuedHeaderCount(void);

// Called by a sound backend when it has consumed the buffer it was given as `voice` (from any
// thread, never while it holds a lock that its play or stop entries take). A voice that was
// stopped or already finished is ignored.
void WinmmVoiceDone(uint64_t voice);

// Whether the handle names a wave device that is open now.
bool WinmmIsOpenDevice(HWAVEOUT device);
// Queues one notification for a callback on the notifier thread, behind those queued before, as
// winmm queues its own (tests deliver a WOM_DONE again this way, as one that comes late).
void WinmmQueueNotification(LPWAVECALLBACK callback, HWAVEOUT device, UINT message, DWORD_PTR instance,
                            DWORD_PTR param1);

// Blocks until every notification queued so far has returned from its callback. Returns at once
// when called from inside a callback.
void WinmmFlushNotifications(void);
