// What the layer's winmm shares with its sound backends and with tests: the live counts of
// memory files, wave devices and headers, a fault of the memory file's open, the hand-back of
// finished buffers from a backend, late notifications on demand, and a way to wait until every
// notification queued so far has reached its callback.
#pragma once

#include <cstdint>

#include "platform/win32.h"

int WinmmOpenFileCount(void);
// Test fault: the next `count` calls of mmioOpenA fail (MMIOERR_CANNOTOPEN).
void WinmmFailNextFileOpens(int count);
int WinmmOpenDeviceCount(void);
// Headers prepared on an open device and not unprepared yet (queued ones included).
int WinmmPreparedHeaderCount(void);
// Headers written and not yet handed back as done.
int WinmmQueuedHeaderCount(void);

// Called by a sound backend when it has consumed the buffer it was given as `voice` (from any
// thread, never while it holds a lock that its play or stop entries take). A voice that was
// stopped or already finished is ignored.
void WinmmVoiceDone(uint64_t voice);

// Test fault: while on, every WOM_DONE is kept, to reach its callback once more through
// WinmmDeliverLateDone after its device has closed, as a notification that comes late.
void WinmmRepeatDoneLate(bool repeat);
// Delivers the kept WOM_DONE notifications of the devices that have closed.
void WinmmDeliverLateDone(void);

// Blocks until every notification queued so far has returned from its callback. Returns at once
// when called from inside a callback.
void WinmmFlushNotifications(void);
