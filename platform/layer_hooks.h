// The points where a test makes one of the layer's own calls fail, for the calls whose fault
// reaches neither a driver or sound table nor the heap's allocator. The testing library installs
// one table of entries; the shipped program installs none, and then every call runs as on the
// platform. The layer only asks: what fails, and when, is the installer's to decide.
#pragma once

#include <atomic>

#include "platform/kernel32/resource_directory.h"
#include "platform/win32.h"

enum ResourceStep { RESOURCE_STEP_LOAD, RESOURCE_STEP_LOCK };          // LoadResource, LockResource
enum WaveCall { WAVE_CALL_OPEN, WAVE_CALL_PREPARE, WAVE_CALL_WRITE };  // waveOutOpen, -PrepareHeader, -Write

// An entry may be null: that call never fails. Entries are called from any thread, some with the
// lock of their library held: they may take locks of their own but call nothing of the layer.
struct LayerHooks {
    bool (*setTimerFails)(void);
    bool (*registerClassFails)(void);
    bool (*createWindowFails)(void);
    bool (*resourceStepFails)(ResourceStep step, const ResourceId& name);
    bool (*memoryFileOpenFails)(void);  // mmioOpenA
    bool (*waveCallFails)(WaveCall call);
    // Hears every WOM_DONE as winmm queues it for the device's callback; a copy may be delivered
    // again later through WinmmQueueNotification.
    void (*waveDoneQueued)(HWAVEOUT device, LPWAVECALLBACK callback, DWORD_PTR instance, DWORD_PTR header);
    bool (*sharedSegmentFails)(void);  // x11: attaching one more MIT-SHM segment
    // Hears each message box once its controls exist, before it shows. Unlike the others it runs
    // on the box's thread with no lock held, and may end the box at once (EndDialog).
    void (*messageBoxShown)(HWND box, const char* text, const char* caption, UINT type);
};

inline std::atomic<const LayerHooks*> layerHooks{nullptr};

inline void LayerSetHooks(const LayerHooks* hooks) { layerHooks.store(hooks, std::memory_order_release); }

// Asks the installed table whether the call fails; false without a table or without the entry.
template <typename Entry, typename... Args>
bool LayerHookSaysFail(Entry LayerHooks::*entry, Args&&... args) {
    const LayerHooks* hooks = layerHooks.load(std::memory_order_acquire);
    return hooks && hooks->*entry && (hooks->*entry)(static_cast<Args&&>(args)...);
}
