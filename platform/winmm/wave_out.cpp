// Wave output: devices opened on the wave mapper, their header queues and the notifications to
// each device's callback. The sound backend plays the front header of every device as one voice;
// notifications reach the callbacks on the layer's notifier thread, never on the caller's.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/layer_hooks.h"
#include "platform/trace.h"
#include "platform/winmm/winmm_internal.h"

namespace {
struct Device {
    const SoundBackend* sound;  // the backend active when the device opened
    WAVEFORMATEX format;
    LPWAVECALLBACK callback;  // null: CALLBACK_NULL
    DWORD_PTR instance;
    std::deque<WAVEHDR*> queue;  // written headers in play order; the front one plays
    uint64_t voice;              // the backend voice of the front header, 0 while none plays
    std::unordered_set<WAVEHDR*> prepared;
};

struct Notification {
    LPWAVECALLBACK callback;
    HWAVEOUT device;
    UINT message;
    DWORD_PTR instance;
    DWORD_PTR param1;
};

// Device handles start at this tag and are never reused within a run.
constexpr uint32_t DEVICE_HANDLE_BASE = 0x57000000;

struct WaveOutState {
    std::mutex lock;
    std::unordered_map<uint32_t, Device> devices;
    std::unordered_map<uint64_t, uint32_t> voices;  // playing voice -> device handle
    uint32_t nextHandle = DEVICE_HANDLE_BASE;
    uint64_t nextVoice = 1;
};

struct NotifierState {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Notification> pending;
    uint64_t queued = 0;
    uint64_t delivered = 0;
    bool started = false;
    std::thread::id thread;
};

// Both live for the whole process: backend threads and the notifier may still use them at exit.
WaveOutState& state = *new WaveOutState;
NotifierState& notifier = *new NotifierState;

void NotifierLoop(void) {
    std::unique_lock<std::mutex> hold(notifier.lock);
    for (;;) {
        notifier.changed.wait(hold, [] { return !notifier.pending.empty(); });
        Notification next = notifier.pending.front();
        notifier.pending.pop_front();
        hold.unlock();
        next.callback(next.device, next.message, next.instance, next.param1, 0);
        hold.lock();
        notifier.delivered++;
        notifier.changed.notify_all();
    }
}

// Queues a notification for its callback; returns its ticket for WaitDelivered.
uint64_t Queue(const Notification& notification) {
    std::lock_guard<std::mutex> hold(notifier.lock);
    if (notification.callback == nullptr) return notifier.queued;
    if (!notifier.started) {
        notifier.started = true;
        std::thread loop(NotifierLoop);
        notifier.thread = loop.get_id();
        loop.detach();
    }
    notifier.pending.push_back(notification);
    notifier.changed.notify_all();
    return ++notifier.queued;
}

uint64_t Notify(const Device& device, HWAVEOUT handle, UINT message, DWORD_PTR param1) {
    return Queue(Notification{device.callback, handle, message, device.instance, param1});
}

// Waits until the notification with that ticket and every earlier one have been delivered.
void WaitDelivered(uint64_t ticket) {
    std::unique_lock<std::mutex> hold(notifier.lock);
    if (std::this_thread::get_id() == notifier.thread) return;  // a callback cannot wait for itself
    notifier.changed.wait(hold, [ticket] { return notifier.delivered >= ticket; });
}

HWAVEOUT HandleOf(uint32_t value) { return (HWAVEOUT)(uintptr_t)value; }

uint32_t ValueOf(HWAVEOUT device) { return (uint32_t)(uintptr_t)device; }

// The open device named by the handle, or null; the caller holds state.lock.
Device* FindDevice(HWAVEOUT device) {
    auto found = state.devices.find(ValueOf(device));
    return found == state.devices.end() ? nullptr : &found->second;
}

bool IsPlayableFormat(const WAVEFORMATEX& format) {
    if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return false;
    if (format.nChannels != 1 && format.nChannels != 2) return false;
    if (format.nSamplesPerSec < 8000 || format.nSamplesPerSec > 96000) return false;
    if (format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) return false;
    return format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}

// Hands the front header back as done; the caller holds state.lock.
uint64_t FinishFront(Device& device, uint32_t handle) {
    WAVEHDR* header = device.queue.front();
    device.queue.pop_front();
    header->dwFlags = (header->dwFlags & ~(DWORD)WHDR_INQUEUE) | WHDR_DONE;
    if (const LayerHooks* hooks = layerHooks.load(std::memory_order_acquire); hooks && hooks->waveDoneQueued) {
        hooks->waveDoneQueued(HandleOf(handle), device.callback, device.instance, (DWORD_PTR)header);
    }
    return Notify(device, HandleOf(handle), WOM_DONE, (DWORD_PTR)header);
}

// Starts the front header on the backend if none plays; headers too short for one sample frame
// are handed back at once. The caller holds state.lock.
void StartFront(Device& device, uint32_t handle) {
    while (device.voice == 0 && !device.queue.empty()) {
        WAVEHDR* header = device.queue.front();
        if (header->dwBufferLength < device.format.nBlockAlign) {
            FinishFront(device, handle);
            continue;
        }
        device.voice = state.nextVoice++;
        state.voices[device.voice] = handle;
        device.sound->play(device.voice, &device.format, (const BYTE*)header->lpData, header->dwBufferLength);
    }
}
}  // namespace

int WinmmOpenDeviceCount(void) {
    std::lock_guard<std::mutex> hold(state.lock);
    return (int)state.devices.size();
}

int WinmmPreparedHeaderCount(void) {
    std::lock_guard<std::mutex> hold(state.lock);
    size_t count = 0;
    for (const auto& [handle, device] : state.devices) count += device.prepared.size();
    return (int)count;
}

int WinmmQueuedHeaderCount(void) {
    std::lock_guard<std::mutex> hold(state.lock);
    size_t count = 0;
    for (const auto& [handle, device] : state.devices) count += device.queue.size();
    return (int)count;
}

void WinmmVoiceDone(uint64_t voice) {
    std::lock_guard<std::mutex> hold(state.lock);
    auto found = state.voices.find(voice);
    if (found == state.voices.end()) return;
    uint32_t handle = found->second;
    state.voices.erase(found);
    Device& device = state.devices.at(handle);
    device.voice = 0;
    FinishFront(device, handle);
    StartFront(device, handle);
}

bool WinmmIsOpenDevice(HWAVEOUT device) {
    std::lock_guard<std::mutex> hold(state.lock);
    return FindDevice(device) != nullptr;
}

void WinmmQueueNotification(LPWAVECALLBACK callback, HWAVEOUT device, UINT message, DWORD_PTR instance,
                            DWORD_PTR param1) {
    Queue(Notification{callback, device, message, instance, param1});
}

void WinmmFlushNotifications(void) {
    uint64_t ticket;
    {
        std::lock_guard<std::mutex> hold(notifier.lock);
        ticket = notifier.queued;
    }
    WaitDelivered(ticket);
}

MMRESULT WINAPI waveOutOpen(LPHWAVEOUT device, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                            DWORD_PTR instance, DWORD flags) {
    TraceCall("waveOutOpen(0x%x, 0x%x)", deviceId, (unsigned)flags);
    if (device == nullptr || format == nullptr) return MMSYSERR_INVALPARAM;
    if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
    if (flags != CALLBACK_FUNCTION && flags != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
    if (flags == CALLBACK_FUNCTION && callback == 0) return MMSYSERR_INVALPARAM;
    // Only the 16-byte PCM record is read: a PCM format needs no cbSize.
    WAVEFORMATEX pcm = {};
    memcpy(&pcm, format, offsetof(WAVEFORMATEX, cbSize));
    if (!IsPlayableFormat(pcm)) return WAVERR_BADFORMAT;
    const SoundBackend* sound = ActiveSound();
    if (LayerHookSaysFail(&LayerHooks::waveCallFails, WAVE_CALL_OPEN)) return MMSYSERR_ALLOCATED;
    // The backend may wait a short while for its output to answer; no lock is held meanwhile.
    if (!sound->open()) return MMSYSERR_NODRIVER;

    std::lock_guard<std::mutex> hold(state.lock);
    uint32_t handle = state.nextHandle++;
    Device& opened = state.devices[handle];
    opened.sound = sound;
    opened.format = pcm;
    opened.callback = flags == CALLBACK_FUNCTION ? (LPWAVECALLBACK)callback : nullptr;
    opened.instance = instance;
    opened.voice = 0;
    *device = HandleOf(handle);
    Notify(opened, *device, WOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
    TraceCall("waveOutPrepareHeader(0x%x)", (unsigned)ValueOf(device));
    std::lock_guard<std::mutex> hold(state.lock);
    Device* opened = FindDevice(device);
    if (opened == nullptr) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || size < sizeof(WAVEHDR) || header->lpData == nullptr) return MMSYSERR_INVALPARAM;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    if (header->dwFlags & WHDR_PREPARED) return MMSYSERR_NOERROR;
    if (LayerHookSaysFail(&LayerHooks::waveCallFails, WAVE_CALL_PREPARE)) return MMSYSERR_NOMEM;
    header->dwFlags |= WHDR_PREPARED;
    opened->prepared.insert(header);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT size) {
    if (header != nullptr) {
        TraceCall("waveOutWrite(0x%x, flags 0x%x, loops %u)", (unsigned)ValueOf(device), (unsigned)header->dwFlags,
                  (unsigned)header->dwLoops);
    }
    std::lock_guard<std::mutex> hold(state.lock);
    Device* opened = FindDevice(device);
    if (opened == nullptr) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED) || opened->prepared.count(header) == 0) return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    if (LayerHookSaysFail(&LayerHooks::waveCallFails, WAVE_CALL_WRITE)) return MMSYSERR_NOMEM;
    // Each buffer plays once: loop flags and counts are not honoured.
    header->dwFlags = (header->dwFlags & ~(DWORD)WHDR_DONE) | WHDR_INQUEUE;
    opened->queue.push_back(header);
    StartFront(*opened, ValueOf(device));
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
    TraceCall("waveOutUnprepareHeader(0x%x)", (unsigned)ValueOf(device));
    std::lock_guard<std::mutex> hold(state.lock);
    Device* opened = FindDevice(device);
    if (opened == nullptr) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags &= ~(DWORD)WHDR_PREPARED;
    opened->prepared.erase(header);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutReset(HWAVEOUT device) {
    TraceCall("waveOutReset(0x%x)", (unsigned)ValueOf(device));
    uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        Device* opened = FindDevice(device);
        if (opened == nullptr) return MMSYSERR_INVALHANDLE;
        if (opened->voice != 0) {
            opened->sound->stop(opened->voice);
            state.voices.erase(opened->voice);
            opened->voice = 0;
        }
        while (!opened->queue.empty()) ticket = FinishFront(*opened, ValueOf(device));
    }
    // Every header is back, and its WOM_DONE delivered, when the reset returns.
    WaitDelivered(ticket);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutClose(HWAVEOUT device) {
    TraceCall("waveOutClose(0x%x)", (unsigned)ValueOf(device));
    uint64_t ticket;
    const SoundBackend* sound;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        Device* opened = FindDevice(device);
        if (opened == nullptr) return MMSYSERR_INVALHANDLE;
        if (!opened->queue.empty()) return WAVERR_STILLPLAYING;
        ticket = Notify(*opened, device, WOM_CLOSE, 0);
        sound = opened->sound;
        state.devices.erase(ValueOf(device));
    }
    sound->close();
    // No notification of the device follows once the close has returned.
    WaitDelivered(ticket);
    return MMSYSERR_NOERROR;
}
