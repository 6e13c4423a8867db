// The points where a test makes one of the layer's own calls fail, for the calls whose fault
// reaches neither a driver or sound table nor the heap's allocator. The testing library installs
// one table of entries; the shipped program installs none, and then every call runs as on the
// platform. The layer only asks: what fails, and when, is the installer's to decide.
#pragma once

#include <atomic>

#include "platform/kernel32/resource_directory.h"
#include "platform/win32.h"

enum ResourceStep { RESOURCE_STEP_LOAD, RESOURCE_STEP_LOCK };  // LoadResource, LockResource
enum WaveCall { WAVE_CALL_OPEN, WAVE_CALL_PREPARE, WAVE_CALL_WRITE };  // waveOutOpen, ...Prepare..., ...Write

// Each entry may be null: that call never fails.
struct LayerHooks {
    bool (*setTimerFails)(void);
    bool (*registerClassFails)(void);
    bool (*createWindowFails)(void);
    bool (*resourceStepFails)(ResourceStep step, const ResourceId& name);
    bool (*memoryFileOpenFails)(void);  // mmioOpenA
    bool (*waveCallFails)(WaveCall call);
    // Hears every WOM_DONE as winmm queues it for the device's callback, from any thread and with
    // winmm's lock held: it may keep a copy (WinmmQueueNotification delivers it again later) but
    // must call nothing of winmm.
    void (*waveDoneQueued)(HWAVEOUT device, LPWAVECALLBACK callback, DWORD_PTR instance, DWORD_PTR header);
    bool (*sharedSegmentFails)(void);  // x11: attaching one more MIT-SHM segment
};

inline std::atomic<const LayerHooks*> layerHooks{nullptr};

inline void LayerSetHooks(const LayerHooks* hooks) { layerHooks.store(hooks, std::memory_order_release); }

// Calls the entry of the installed table when there is one; false (or nothing) without.
template <typename Entry, typename... Args>
bool LayerHookSaysFail(Entry LayerHooks::*entry, Args&&... args) {
    const LayerHooks* hooks = layerHooks.load(std::memory_order_acquire);
    return hooks && hooks->*entry && (hooks->*entry)(static_cast<Args&&>(args)...);
}
