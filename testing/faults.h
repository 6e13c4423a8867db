// Faults that tests inject into the layer through its seams: the hook table (platform/
// layer_hooks.h) for user32, the resources, the memory files, wave output and x11's shared
// segments, and the allocator behind the heap (test_allocator.cpp). They work over any backend.
// HeadlessReset clears them all.
#pragma once

#include <cstddef>

#include "platform/layer_hooks.h"

void FaultsReset(void);

// Each call fails while its switch is on.
void FailSetTimer(bool fails);
void FailRegisterClass(bool fails);
void FailCreateWindow(bool fails);
// LoadResource or LockResource of a resource of that name, matched without regard to case,
// fails as for a bad handle; a null name clears that step's fault.
void FailResourceStep(ResourceStep step, const char* name);
// The next `count` calls of each kind fail: mmioOpenA (MMIOERR_CANNOTOPEN); waveOutOpen
// (MMSYSERR_ALLOCATED), waveOutPrepareHeader or waveOutWrite (MMSYSERR_NOMEM); attaching a
// MIT-SHM segment under x11 (as on a server that cannot attach it).
void FailNextMemoryFileOpens(int count);
void FailNextWaveCalls(WaveCall call, int count);
void FailNextSharedSegments(int count);
// While on, every WOM_DONE is kept to reach its callback once more, late: at the first
// DeliverLateWaveDone after its device has closed, as a notification that the platform delivers
// after the clean-up. The headless sound delivers them at every advance of the clock.
void RepeatWaveDoneLate(bool repeat);
void DeliverLateWaveDone(void);
// Clears the wave calls' faults and the late notifications, kept ones included.
void ResetWaveFaults(void);

// The heap's allocator: the next `count` allocations fail; every allocation of exactly `size`
// bytes fails (0: none); every allocation of more than `size` bytes fails (0: only beyond the
// heap's own limit).
void FailNextHeapAllocations(int count);
void FailHeapAllocationsOfSize(size_t size);
void FailHeapAllocationsAbove(size_t size);
void ResetHeapFaults(void);  // live blocks stay: they belong to whoever holds them

// Hears each message box once its controls exist, before it shows; the box ends at once if the
// watcher ends it (EndDialog). Null: none. The headless display records every box this way.
void WatchMessageBoxes(void (*shown)(HWND box, const char* text, const char* caption, UINT type));
